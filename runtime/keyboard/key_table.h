// key_translation_table: what each key gives plain, with Shift, with Ctrl and with Alt, in
// the US layout with the scan codes of the PC keyboard (set 1).
#pragma once

#include <array>
#include <cstdint>

namespace rt {

constexpr int kKeyTableRows = 536;
constexpr int kKeyTableColumns = 10;
// Row of the extended key with scan code s: kExtendedRowBase + s. Rows 512-527 belong to
// separate keypad codes that no key report produces; they stay empty.
constexpr int kExtendedRowBase = 256;

enum key_table_column : int {
  kColumnBase = 0,   // the row's own key code (not read by the translation)
  kColumnScan = 1,   // scan code of the key; 0: the character is queued as (code, 0)
  kColumnPlain = 2,  // results: 0 nothing, bits in 0xFF00 the extended pair (0, r / 256),
  kColumnShift = 3,  // otherwise the character of the pair (r, scan)
  kColumnCtrl = 4,
  kColumnAlt = 5,
  // Columns 6-9 hold keypad results, which no key report produces; they stay 0.
};

using key_table_row = std::array<int32_t, kKeyTableColumns>;
extern const std::array<key_table_row, kKeyTableRows> key_translation_table;

}  // namespace rt
