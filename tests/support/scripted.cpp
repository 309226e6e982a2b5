// The process-wide scripted backend and the test front end.
#include "tests/support/scripted.h"

#include <deque>

namespace xytest {

namespace {

platform::scripted_backend& the_backend() {
  // Made on first use and never freed, so every call from any test returns the same backend.
  static auto* backend = new platform::scripted_backend(platform::native_services());
  return *backend;
}

int scripted_box(const char* text, const char* caption, uint32_t style, bool owned) {
  // The arguments are passed on in the backend's order, with `owned` first.
  return the_backend().message_box(owned, text, caption, style);
}

int16_t scripted_key_state(int virtual_key) { return the_backend().key_state(virtual_key); }

}  // namespace

platform::scripted_backend& scripted() {
  platform::scripted_backend& backend = the_backend();
  // The script is reset before the backend is installed, and the default test front end then
  // replaces whatever an earlier test installed.
  backend.reset();
  platform::set_os(&backend);
  install_test_front_end(test_front_end());
  return backend;
}

rt::front_end test_front_end() {
  rt::front_end f;
  f.message_box = scripted_box;
  f.key_state = scripted_key_state;
  return f;
}

void install_test_front_end(const rt::front_end& f) {
  // A deque keeps its elements' addresses on push_back, so each front end installed earlier stays
  // valid for threads still reading it; nothing is ever removed.
  static auto& kept = *new std::deque<rt::front_end>;
  kept.push_back(f);
  rt::install_front_end(kept.back());
}

}  // namespace xytest
