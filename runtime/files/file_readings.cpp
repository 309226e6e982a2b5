// file_readings: the run's readings, by the file on disk and by name, within the memory limit.
#include "runtime/files/file_readings.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

#include "runtime/files/file_table.h"

namespace rt {

namespace {

constexpr int64_t kMaxLimit = int64_t{1} << 30;
// What one platform call reads of a file while it is read whole.
constexpr int64_t kWholeReadChunk = int64_t{1} << 24;

using identity = std::pair<uint64_t, uint64_t>;  // volume, index

struct held_reading {
  std::shared_ptr<file_reading> reading;
  uint64_t last_use = 0;  // the use counter when a slot last took it
};

struct registry {
  std::map<identity, held_reading> by_identity;
  std::unordered_map<std::string, identity> by_name;
  int64_t held_bytes = 0;  // of the whole readings in by_identity
  uint64_t next_key = 1;
  uint64_t uses = 0;
  int64_t limit = -1;  // read from the environment at the first use
};

registry& the_registry() {
  static registry* const r = new registry;  // never destroyed: the exit's close-all uses it
  return *r;
}

identity identity_of(const platform::file_stamp& stamp) { return {stamp.volume, stamp.index}; }

void forget(registry& r, std::map<identity, held_reading>::iterator at) {
  if (at->second.reading->whole) {
    r.held_bytes -= at->second.reading->capacity;
  }
  for (auto name = r.by_name.begin(); name != r.by_name.end();) {
    name = name->second == at->first ? r.by_name.erase(name) : std::next(name);
  }
  r.by_identity.erase(at);
}

// Makes room for `bytes` more by forgetting the readings no slot uses, the longest unused
// first. False when they do not make enough.
bool make_room(registry& r, int64_t bytes) {
  const int64_t limit = readings_limit();
  while (r.held_bytes + bytes > limit) {
    auto oldest = r.by_identity.end();
    for (auto at = r.by_identity.begin(); at != r.by_identity.end(); ++at) {
      const held_reading& h = at->second;
      if (!h.reading->whole || h.reading.use_count() > 1) continue;
      if (oldest == r.by_identity.end() || h.last_use < oldest->second.last_use) oldest = at;
    }
    if (oldest == r.by_identity.end()) return false;
    forget(r, oldest);
  }
  return true;
}

// Memory for `size` bytes, not filled in: the file's bytes are read into it.
std::unique_ptr<uint8_t[]> room_for(int64_t size) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(size)]);
}

// Moves the first `length` bytes of `out` into memory `capacity` long.
void resize_bytes(file_reading* out, int64_t capacity) {
  std::unique_ptr<uint8_t[]> moved = room_for(capacity);
  std::memcpy(moved.get(), out->bytes.get(), static_cast<size_t>(out->length));
  out->bytes = std::move(moved);
  out->capacity = capacity;
}

// Reads the file open on `handle` from its start into `out`, at most `most` bytes. False when
// it holds more. A read that fails is tried again a byte at a time from where it began, so
// that the bytes end where reading one at a time would meet the fault.
bool read_whole(platform::file_handle handle, int64_t expected, int64_t most,
                file_reading* out) {
  platform::services& os = platform::os();
  out->capacity = std::min(expected + 1, most + 1);  // one more byte shows the end
  out->bytes = room_for(out->capacity);
  out->length = 0;
  bool careful = false;  // one byte a read, after a read that failed
  int64_t careful_until = 0;
  for (;;) {
    int64_t& used = out->length;
    if (used == out->capacity) {
      if (used > most) return false;
      resize_bytes(out, std::min(2 * used, most + 1));  // the file grew since its open
    }
    const int64_t room = out->capacity - used;
    const auto want = static_cast<uint32_t>(careful ? 1 : std::min(room, kWholeReadChunk));
    uint32_t done = 0;
    const bool ok = os.read_file(handle, out->bytes.get() + used, want, &done);
    used += std::min(done, want);
    if (!ok) {
      if (careful) {
        out->failure = transfer_failure_code(os.last_error());
        break;
      }
      careful = true;
      careful_until = used + want;
      if (!os.set_file_pointer(handle, used)) {
        out->failure = transfer_failure_code(os.last_error());
        break;
      }
      continue;
    }
    if (done < want) break;  // the end of the file
    if (careful && used >= careful_until) careful = false;
  }
  if (out->length > most) return false;
  if (out->capacity > out->length + out->length / 8 + 1) resize_bytes(out, out->length + 1);
  out->size = out->failure != 0 ? std::max<int64_t>(out->length, expected) : out->length;
  return true;
}

}  // namespace

int64_t readings_limit() {
  registry& r = the_registry();
  if (r.limit < 0) {
    const char* set = std::getenv("XYRASTER_FAST_MEMORY");
    char* end = nullptr;
    const long long asked = set != nullptr ? std::strtoll(set, &end, 10) : -1;
    if (set != nullptr && end != set && *end == '\0' && asked >= 0) {
      r.limit = asked;
    } else {
      const auto quarter = static_cast<int64_t>(platform::physical_memory_bytes() / 4);
      r.limit = quarter > 0 ? std::min(kMaxLimit, quarter) : kMaxLimit;
    }
  }
  return r.limit;
}

std::shared_ptr<const file_reading> reading_by_name(const std::string& name) {
  registry& r = the_registry();
  const auto named = r.by_name.find(name);
  if (named == r.by_name.end()) return nullptr;
  held_reading& h = r.by_identity.at(named->second);
  h.last_use = ++r.uses;
  return h.reading;
}

std::shared_ptr<const file_reading> reading_of(const std::string& name,
                                               platform::file_handle handle,
                                               const platform::file_stamp& stamp) {
  registry& r = the_registry();
  const identity id = identity_of(stamp);
  auto at = r.by_identity.find(id);
  if (at == r.by_identity.end()) {
    auto reading = std::make_shared<file_reading>();
    reading->key = r.next_key++;
    reading->volume = stamp.volume;
    reading->index = stamp.index;
    const auto expected = static_cast<int64_t>(stamp.size);
    if (expected < readings_limit() && make_room(r, expected + 1)) {
      reading->whole = read_whole(handle, expected, readings_limit() - r.held_bytes,
                                  reading.get());
    }
    if (reading->whole) {
      r.held_bytes += reading->capacity;
    } else {  // read in blocks from the start, as without a reading
      reading->bytes.reset();
      reading->length = reading->capacity = 0;
      reading->failure = 0;
      platform::os().set_file_pointer(handle, 0);
    }
    at = r.by_identity.emplace(id, held_reading{std::move(reading), 0}).first;
  }
  // A file read in blocks is opened by its name every time, so its name is not kept.
  if (at->second.reading->whole) r.by_name[name] = id;
  at->second.last_use = ++r.uses;
  return at->second.reading;
}

void readings_drop(const platform::file_stamp& stamp) {
  registry& r = the_registry();
  r.by_name.clear();
  const auto at = r.by_identity.find(identity_of(stamp));
  if (at != r.by_identity.end()) forget(r, at);
}

void readings_forget() {
  registry& r = the_registry();
  r.by_identity.clear();
  r.by_name.clear();
  r.held_bytes = 0;
  r.limit = -1;
}

}  // namespace rt
