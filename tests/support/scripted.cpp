// The process-wide scripted backend for tests.
#include "tests/support/scripted.h"

namespace xytest {

platform::scripted_backend& scripted() {
  static auto* backend = new platform::scripted_backend(platform::native_services());
  backend->reset();
  platform::set_os(backend);
  return *backend;
}

}  // namespace xytest
