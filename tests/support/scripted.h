// The scripted platform backend shared by a test program: made once, installed as
// platform::os(), and never destroyed, because parked program threads keep sleeping through
// it after their test has ended.
#pragma once

#include <string>

#include "platform/scripted_backend.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_reset.h"

namespace xytest {

// Installs the process-wide scripted backend, reset to a fresh script, and returns it.
platform::scripted_backend& scripted();

// The bytes of `s` as a std::string.
inline std::string text_of(const rt::rt_string* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->len));
}

}  // namespace xytest
