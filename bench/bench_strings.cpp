// Cost of one typical string statement of the tool, in time and in C heap calls.
//
// The statement: a path built as literal + variable + literal and assigned to a variable; a
// number's text " 12.5 " trimmed on both sides and assigned; a key text compared with the
// empty string; then the release of the statement's temporaries. Heap calls are counted by
// replacing malloc, calloc, realloc, free and operator new/delete in this program (under a
// sanitizer, whose allocator must stay in charge, through its allocation hooks instead).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/emulated_memory.h"
#include "runtime/strings/strings.h"

namespace {

// Heap calls so far. Only the main thread runs here, but the allocator may be entered from
// anywhere, so the counter is atomic.
std::atomic<uint64_t> heap_calls{0};

void count_heap_call() { heap_calls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Declared here because not every compiler ships the sanitizer interface headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void on_malloc(const volatile void*, size_t) { count_heap_call(); }
void on_free(const volatile void*) { count_heap_call(); }
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace

#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  count_heap_call();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  count_heap_call();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  count_heap_call();
  return __libc_realloc(p, size);
}
void free(void* p) {
  if (!p) return;  // free(nullptr) does nothing, so it is no heap call
  count_heap_call();
  __libc_free(p);
}
}  // extern "C"

void* operator new(size_t size) {
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
#endif

namespace {

struct statement_variables {
  rt::rt_string* folder;
  rt::rt_string* path;
  rt::rt_string* x_text;
  rt::rt_string* key;
};

// One statement; returns the comparison's truth value so the work cannot be dropped.
int32_t statement(const statement_variables& v, uint32_t mark) {
  using namespace rt;
  static const char kDrive[] = "D:\\";
  static const char kList[] = "\\List.CSV";
  static const char kNumber[] = " 12.5 ";

  rt_string* joined =
      str_concat(str_concat(str_from_text(kDrive, 3), v.folder), str_from_text(kList, 9));
  str_assign(v.path, joined);

  rt_string* number = str_new(6, true);
  std::memcpy(number->data, kNumber, 6);
  str_assign(v.x_text, str_ltrim(str_rtrim(number)));

  return str_release_temps(mark, str_not_equal(v.key, str_from_text("", 0)));
}

}  // namespace

int main() {
  using clock = std::chrono::steady_clock;
  rt::string_storage_init();
  rt::var_area_init(1048576);
  rt::emulated_memory_clear();
  rt::low_string_area_init();
  rt::strings_create_constants();

  statement_variables v{rt::str_new(0, false), rt::str_new(0, false), rt::str_new(0, false),
                        rt::str_new(0, false)};
  static const char kFolder[] = "Measurements\\2024";
  rt::str_assign(v.folder, rt::str_from_text(kFolder, sizeof kFolder - 1));
  const uint32_t mark = rt::temp_mark();

  int64_t sink = 0;
  constexpr int kWarmUp = 200000;
  constexpr int kStatements = 5000000;
  for (int i = 0; i < kWarmUp; ++i) sink += statement(v, mark);

  const uint64_t calls_before = heap_calls.load();
  const auto start = clock::now();
  for (int i = 0; i < kStatements; ++i) sink += statement(v, mark);
  const auto stop = clock::now();
  const uint64_t calls = heap_calls.load() - calls_before;

  const bool right = std::memcmp(v.path->data, "D:\\Measurements\\2024\\List.CSV", 29) == 0 &&
                     v.path->len == 29 && v.x_text->len == 4 &&
                     std::memcmp(v.x_text->data, "12.5", 4) == 0 && sink == 0 &&
                     rt::temp_mark() == mark;
  if (!right) {
    std::printf("strings: the statement gave a wrong result\n");
    return 1;
  }
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / kStatements;
  std::printf("strings: %.1f ns per statement, %.3g heap calls per statement\n", ns,
              static_cast<double>(calls) / kStatements);
  return 0;
}
