// A clean runtime without threads, as start-up leaves it. Free of the test framework, so the
// benchmarks start their runs with the same steps as the tests.
#pragma once

#include "runtime/base/emulated_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/frame/statements.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/palettes.h"
#include "runtime/strings/strings.h"

namespace xytest {

// Flags, error state, return stack, string storage, emulated memory.
inline void fresh_runtime() {
  rt::flags_reset();
  rt::error_state_reset();
  rt::return_stack_init();
  rt::string_storage_init();
  rt::var_area_init(1048576);
  rt::emulated_memory_clear();
  rt::low_string_area_init();
  rt::strings_create_constants();
}

// Text mode 0 with its page set, fonts and palettes.
inline void fresh_text_screen() {
  rt::font_metrics_init();
  rt::palettes_load();
  rt::screen_tables_init();
  rt::screen_mode_set(rt::kTextMode, 0, 0, rt::kModeGiven);
}

// An empty key ring and the lock keys read.
inline void fresh_keyboard() {
  rt::keyboard_reset();
  rt::keyboard_state_init();
}

}  // namespace xytest
