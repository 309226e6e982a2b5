// Key codes from the window library's key callbacks: characters with the Ctrl fold-back,
// and the special key numbers.
#include "runtime/keyboard/keyboard.h"

namespace rt {

namespace {

constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kDeleteCharacter = 127;
constexpr unsigned char kLastControlLetter = 26;  // Ctrl+Z
constexpr int kUpperFold = 64;                    // Ctrl+letter -> 'A'..'Z'
constexpr int kLowerFold = 96;                    // Ctrl+letter -> 'a'..'z'

struct special_key {
  int number;    // the window library's special key number
  int32_t code;  // our key code
};
constexpr special_key kSpecialKeys[] = {
    {11, kKeyF11},         {12, kKeyF12},         {100, kKeyLeft},      {101, kKeyUp},
    {102, kKeyRight},      {103, kKeyDown},       {104, kKeyPageUp},    {105, kKeyPageDown},
    {106, kKeyHome},       {107, kKeyEnd},        {108, kKeyInsert},    {109, kKeyNumLock},
    {112, kKeyLeftShift},  {113, kKeyRightShift}, {114, kKeyLeftCtrl},  {115, kKeyRightCtrl},
    {116, kKeyLeftAlt},    {117, kKeyRightAlt},
};
constexpr int kFirstFunctionKey = 1;  // F1; F1-F10 are numbered 1-10
constexpr int kLastFunctionKey = 10;
constexpr int32_t kFunctionKeyStep = 0x100;

}  // namespace

int32_t glut_character_to_key(unsigned char c, int modifiers) {
  int32_t code = c;
  if ((modifiers & kGlutModifierCtrl) != 0) {
    // The library reports Ctrl+letter as the control character; the key itself is wanted,
    // and the Ctrl state comes from held_keys.
    if (c == kLineFeed) {
      code = kKeyEnter;
    } else if (c >= 1 && c <= kLastControlLetter) {
      code = c + ((modifiers & kGlutModifierShift) != 0 ? kUpperFold : kLowerFold);
    }
  }
  if (code == kDeleteCharacter) code = kKeyDelete;
  return code;
}

int32_t glut_special_to_key(int n) {
  if (n >= kFirstFunctionKey && n <= kLastFunctionKey) {
    return kKeyF1 + (n - kFirstFunctionKey) * kFunctionKeyStep;
  }
  for (const special_key& k : kSpecialKeys) {
    if (k.number == n) return k.code;
  }
  return kNoKey;
}

}  // namespace rt
