// Process-wide scripted backend and a clean runtime for tests.
#include "tests/support/scripted.h"

#include "runtime/errors/errors.h"
#include "runtime/errors/statements.h"
#include "runtime/frame/emulated_memory.h"
#include "runtime/frame/flags.h"
#include "runtime/strings/strings.h"

namespace xytest {

platform::scripted_backend& scripted() {
  static auto* backend = new platform::scripted_backend(platform::posix_services());
  backend->reset();
  platform::set_os(backend);
  return *backend;
}

void fresh_runtime() {
  rt::flags_reset();
  rt::error_state_reset();
  rt::return_stack_init();
  rt::string_storage_init();
  rt::var_area_init(1048576);
  rt::emulated_memory_clear();
  rt::low_string_area_init();
  rt::strings_create_constants();
}

}  // namespace xytest
