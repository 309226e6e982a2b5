// terminal_key: ncurses' key codes and control characters as the window's key codes.
#include "terminal/keys.h"

#include <curses.h>

#include "runtime/keyboard/keyboard.h"

namespace terminal {

namespace {

// Ctrl+Space arrives as character 0 and is reported as Ctrl with code 0.
constexpr uint32_t kCtrlSpace = 0;
constexpr uint32_t kBackspaceCharacter = 8;
constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;  // Ctrl+J, which the window reports as Ctrl+Enter
constexpr uint32_t kReturn = 13;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kLastControlLetter = 26;   // Ctrl+Z
constexpr uint32_t kLastControl = 31;         // Ctrl+_
// Both 127 and 8 are reported as code 8.
constexpr uint32_t kDeleteCharacter = 127;    // what the Backspace key sends
constexpr uint32_t kLastByte = 255;           // the window's characters are single bytes
// Example: Ctrl+A arrives as 1 and becomes Ctrl with 1 + 96 = 97; Ctrl+Z gives 122.
constexpr int32_t kLowerFold = 96;            // Ctrl+letter -> 'a'..'z'
// KEY_F(1)-KEY_F(12) carry no modifier, KEY_F(13)-KEY_F(24) get Shift and KEY_F(25)-KEY_F(36) get
// Ctrl.
constexpr int kFunctionKeys = 12;             // F1-F12; F13-F24 are Shift+, F25-F36 Ctrl+
constexpr int32_t kFunctionKeyStep = 0x100;
constexpr int kFunctionKeysWithStep = 10;     // F11 and F12 have codes of their own

struct function_key_row {
  int curses_code;  // KEY_ code from wget_wch
  key_stroke stroke;
};

// Scanned in order, and the first match wins; a KEY_ code found neither here nor in the F-key
// groups is no key.
constexpr function_key_row kFunctionKeyRows[] = {
    {KEY_UP, {0, rt::kKeyUp}},
    {KEY_DOWN, {0, rt::kKeyDown}},
    {KEY_LEFT, {0, rt::kKeyLeft}},
    {KEY_RIGHT, {0, rt::kKeyRight}},
    {KEY_HOME, {0, rt::kKeyHome}},
    {KEY_END, {0, rt::kKeyEnd}},
    {KEY_PPAGE, {0, rt::kKeyPageUp}},
    {KEY_NPAGE, {0, rt::kKeyPageDown}},
    {KEY_IC, {0, rt::kKeyInsert}},
    {KEY_DC, {0, rt::kKeyDelete}},
    {KEY_A1, {0, rt::kKeyHome}},  // the keypad's corners with Num Lock off
    {KEY_A3, {0, rt::kKeyPageUp}},
    {KEY_C1, {0, rt::kKeyEnd}},
    {KEY_C3, {0, rt::kKeyPageDown}},
    {KEY_ENTER, {0, rt::kKeyEnter}},
    {KEY_BACKSPACE, {0, static_cast<int32_t>(kBackspaceCharacter)}},
    {KEY_SR, {rt::kKeyLeftShift, rt::kKeyUp}},
    {KEY_SF, {rt::kKeyLeftShift, rt::kKeyDown}},
    {KEY_SLEFT, {rt::kKeyLeftShift, rt::kKeyLeft}},
    {KEY_SRIGHT, {rt::kKeyLeftShift, rt::kKeyRight}},
    {KEY_SHOME, {rt::kKeyLeftShift, rt::kKeyHome}},
    {KEY_SEND, {rt::kKeyLeftShift, rt::kKeyEnd}},
    {KEY_SPREVIOUS, {rt::kKeyLeftShift, rt::kKeyPageUp}},
    {KEY_SNEXT, {rt::kKeyLeftShift, rt::kKeyPageDown}},
    {KEY_SIC, {rt::kKeyLeftShift, rt::kKeyInsert}},
    {KEY_SDC, {rt::kKeyLeftShift, rt::kKeyDelete}},
    // Shift+Tab: the window gets no character for it either.
    {KEY_BTAB, {0, rt::kNoKey}},
};

// n runs 1-12. Example: n = 3 gives kKeyF1 + 0x200; 11 and 12 map to kKeyF11 and kKeyF12.
int32_t function_key_code(int n) {
  if (n <= kFunctionKeysWithStep) return rt::kKeyF1 + (n - 1) * kFunctionKeyStep;
  return n == kFunctionKeysWithStep + 1 ? rt::kKeyF11 : rt::kKeyF12;
}

}  // namespace

key_stroke terminal_key(bool function_key, uint32_t value) {
  if (function_key) {
    const int code = static_cast<int>(value);
    // Example: KEY_F(14) falls in group 1 with n = 2, giving Shift and kKeyF1 + 0x100.
    for (int group = 0; group < 3; ++group) {
      const int first = KEY_F(1 + group * kFunctionKeys);
      if (code >= first && code < first + kFunctionKeys) {
        static constexpr int32_t kGroupModifier[] = {0, rt::kKeyLeftShift, rt::kKeyLeftCtrl};
        return {kGroupModifier[group], function_key_code(code - first + 1)};
      }
    }
    for (const function_key_row& row : kFunctionKeyRows) {
      if (row.curses_code == code) return row.stroke;
    }
    return {0, rt::kNoKey};
  }
  // These characters are checked before the ranges below, so 8, 9, 10, 13 and 27 are not folded
  // into Ctrl keys.
  switch (value) {
    case kBackspaceCharacter:
    case kDeleteCharacter: return {0, static_cast<int32_t>(kBackspaceCharacter)};
    case kTab:
    case kReturn:
    case kEscape: return {0, static_cast<int32_t>(value)};
    case kLineFeed: return {rt::kKeyLeftCtrl, rt::kKeyEnter};
    case kCtrlSpace: return {rt::kKeyLeftCtrl, 0};
    default: break;
  }
  // 1-26 become Ctrl with 'a'-'z'; 0 and the named characters were handled above.
  if (value <= kLastControlLetter) {
    return {rt::kKeyLeftCtrl, static_cast<int32_t>(value) + kLowerFold};
  }
  // 28-31 keep their own value under Ctrl.
  if (value <= kLastControl) return {rt::kKeyLeftCtrl, static_cast<int32_t>(value)};
  // Printable and high single-byte characters pass through unchanged.
  if (value <= kLastByte) return {0, static_cast<int32_t>(value)};
  return {0, rt::kNoKey};
}

void report_key(const key_stroke& stroke) {
  // kNoKey strokes, such as Shift+Tab, queue nothing.
  if (stroke.code == rt::kNoKey) return;
  // The modifier wraps the key: it goes down first and up last, as the window reports a held
  // modifier.
  if (stroke.modifier != 0) rt::key_down_event(stroke.modifier);
  rt::key_down_event(stroke.code);
  rt::key_up_event(stroke.code);
  if (stroke.modifier != 0) rt::key_up_event(stroke.modifier);
}

}  // namespace terminal
