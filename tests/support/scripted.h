// The scripted platform backend shared by a test program: made once, installed as
// platform::os(), and never destroyed, because parked program threads keep sleeping through
// it after their test has ended.
#pragma once

#include "platform/scripted_backend.h"

namespace xytest {

// Installs the process-wide scripted backend, reset to a fresh script, and returns it.
platform::scripted_backend& scripted();

// Starts a clean runtime: flags, error state, return stack, string storage, emulated memory.
void fresh_runtime();

}  // namespace xytest
