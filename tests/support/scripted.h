// The scripted platform backend shared by a test program: made once, installed as
// platform::os(), and never destroyed, because parked program threads keep sleeping through
// it after their test has ended.
#pragma once

#include <string>

#include "platform/scripted_backend.h"
#include "runtime/front_end.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_reset.h"

namespace xytest {

// Installs the process-wide scripted backend, reset to a fresh script, and the test front
// end (test_front_end()), and returns the backend.
platform::scripted_backend& scripted();

// A front end for headless tests: its boxes and key state are the scripted backend's (answered
// and set by script), everything else is null; a test fills in what it needs (a composer,
// a loop) and installs it with install_test_front_end.
rt::front_end test_front_end();
// Installs a copy of `f` that lives until the process ends: a display_thread of an earlier
// run may still read the front end it had. The test's main thread.
void install_test_front_end(const rt::front_end& f);

// The bytes of `s` as a std::string.
inline std::string text_of(const rt::rt_string* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->len));
}

}  // namespace xytest
