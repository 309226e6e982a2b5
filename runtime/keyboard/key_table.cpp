// The rows of key_translation_table, assembled at compile time from the key lists below.
#include "runtime/keyboard/key_table.h"

namespace rt {

namespace {

constexpr int32_t x(int32_t scan) { return scan * 256; }  // an extended result

// A key whose two characters (unshifted, shifted) share one scan code.
struct character_key {
  uint8_t plain;
  uint8_t shifted;
  uint8_t scan;
  int32_t ctrl;  // 0: nothing
  int32_t alt;
};

// Keys whose rows give their own character plain and with Shift.
constexpr character_key kCharacterKeys[] = {
    {'1', '!', 0x02, 0, x(0x78)},       {'2', '@', 0x03, x(0x03), x(0x79)},
    {'3', '#', 0x04, 0, x(0x7A)},       {'4', '$', 0x05, 0, x(0x7B)},
    {'5', '%', 0x06, 0, x(0x7C)},       {'6', '^', 0x07, 30, x(0x7D)},
    {'7', '&', 0x08, 0, x(0x7E)},       {'8', '*', 0x09, 0, x(0x7F)},
    {'9', '(', 0x0A, 0, x(0x80)},       {'0', ')', 0x0B, 0, x(0x81)},
    {'-', '_', 0x0C, 31, x(0x82)},      {'=', '+', 0x0D, 0, x(0x83)},
    {'[', '{', 0x1A, 27, x(0x1A)},      {']', '}', 0x1B, 29, x(0x1B)},
    {'\\', '|', 0x2B, 28, x(0x2B)},     {';', ':', 0x27, 0, x(0x27)},
    {'\'', '"', 0x28, 0, x(0x28)},      {'`', '~', 0x29, 0, x(0x29)},
    {',', '<', 0x33, 0, x(0x33)},       {'.', '>', 0x34, 0, x(0x34)},
    {'/', '?', 0x35, 0, x(0x35)},
};

// Letter scan codes, a to z.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Control characters with a key of their own: every result given.
struct control_key {
  uint8_t code;
  uint8_t scan;
  int32_t plain, shift, ctrl, alt;
};
constexpr control_key kControlKeys[] = {
    {8, 0x0E, 8, 8, 127, x(0x0E)},        // Backspace
    {9, 0x0F, 9, x(0x0F), x(0x94), 0},    // Tab
    {13, 0x1C, 13, 13, 10, 0},            // Enter
    {27, 0x01, 27, 27, 27, 0},            // Esc
    {32, 0x39, 32, 32, 32, 0},            // space
};

// Extended keys: the row is kExtendedRowBase + row_scan; scan is the key's own scan code.
struct extended_key {
  uint8_t row_scan;
  uint8_t scan;
  int32_t plain, shift, ctrl, alt;
};
constexpr extended_key kExtendedKeys[] = {
    {0x85, 0x57, x(0x85), x(0x85), x(0x89), x(0x8B)},  // F11
    {0x86, 0x58, x(0x86), x(0x86), x(0x8A), x(0x8C)},  // F12
    {0x47, 0x47, x(0x47), x(0x47), x(0x77), x(0x97)},  // Home
    {0x48, 0x48, x(0x48), x(0x48), x(0x8D), x(0x98)},  // Up
    {0x49, 0x49, x(0x49), x(0x49), x(0x84), x(0x99)},  // Page Up
    {0x4B, 0x4B, x(0x4B), x(0x4B), x(0x73), x(0x9B)},  // Left
    {0x4D, 0x4D, x(0x4D), x(0x4D), x(0x74), x(0x9D)},  // Right
    {0x4F, 0x4F, x(0x4F), x(0x4F), x(0x75), x(0x9F)},  // End
    {0x50, 0x50, x(0x50), x(0x50), x(0x91), x(0xA0)},  // Down
    {0x51, 0x51, x(0x51), x(0x51), x(0x76), x(0xA1)},  // Page Down
    {0x52, 0x52, x(0x52), x(0x52), x(0x92), x(0xA2)},  // Insert
    {0x53, 0x53, x(0x53), x(0x53), x(0x93), x(0xA3)},  // Delete
};
constexpr uint8_t kF1Scan = 0x3B;
constexpr int kFunctionKeys = 10;  // F1-F10
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;

constexpr key_table_row row_of(int32_t base, int32_t scan, int32_t plain, int32_t shift,
                               int32_t ctrl, int32_t alt) {
  return key_table_row{base, scan, plain, shift, ctrl, alt, 0, 0, 0, 0};
}

constexpr std::array<key_table_row, kKeyTableRows> build_table() {
  std::array<key_table_row, kKeyTableRows> table{};
  // Every character row names its own code; without a scan code it is queued as (code, 0).
  for (int c = 0; c < 256; ++c) table[c] = row_of(c, 0, 0, 0, 0, 0);
  for (int i = 0; i < 26; ++i) {
    const uint8_t scan = kLetterScans[i];
    const int lower = 'a' + i, upper = 'A' + i;
    table[lower] = row_of(lower, scan, lower, lower, i + 1, x(scan));
    table[upper] = row_of(upper, scan, upper, upper, i + 1, x(scan));
  }
  for (const control_key& k : kControlKeys) {
    table[k.code] = row_of(k.code, k.scan, k.plain, k.shift, k.ctrl, k.alt);
  }
  for (const character_key& k : kCharacterKeys) {
    table[k.plain] = row_of(k.plain, k.scan, k.plain, k.plain, k.ctrl, k.alt);
    table[k.shifted] = row_of(k.shifted, k.scan, k.shifted, k.shifted, k.ctrl, k.alt);
  }
  for (int i = 0; i < kFunctionKeys; ++i) {
    const int scan = kF1Scan + i;
    table[kExtendedRowBase + scan] =
        row_of(x(scan), scan, x(scan), x(kShiftF1 + i), x(kCtrlF1 + i), x(kAltF1 + i));
  }
  for (const extended_key& k : kExtendedKeys) {
    table[kExtendedRowBase + k.row_scan] =
        row_of(x(k.row_scan), k.scan, k.plain, k.shift, k.ctrl, k.alt);
  }
  return table;
}

}  // namespace

constinit const std::array<key_table_row, kKeyTableRows> key_translation_table = build_table();

}  // namespace rt
