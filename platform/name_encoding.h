// The bytes of a name as UTF-8 (the encoding of names on disk on Linux; on Windows the step
// before UTF-16), and names compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short. The empty text is valid.
bool is_valid_utf8(std::string_view bytes);

// `bytes` read as code page 1252, in UTF-8. The five bytes that page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same value (U+0081 ...), as
// Windows converts them: every byte gives its own character, so two different names never
// become the same one. Never fails.
std::string cp1252_to_utf8(std::string_view bytes);

// A reading of name bytes that are not UTF-8, giving UTF-8: code page 1252 on Linux, the
// system's ANSI code page on Windows. It must leave ASCII as it is.
using non_utf8_reading = std::string (*)(std::string_view bytes);

// The UTF-8 spelling of one name component: `bytes` itself when it is valid UTF-8, else
// `bytes` as `other` reads them (by default code page 1252, what Windows would make of bytes a
// program hands it). The choice is made per component, since a program joins components from
// different sources (a typed folder, a name read from a file) with separators between them.
// ASCII is unchanged either way, so separators, dots and spaces keep their places.
std::string component_as_utf8(std::string_view bytes, non_utf8_reading other = cp1252_to_utf8);

// `name` with each component (each run of bytes between the separators '\' and '/') spelt
// by component_as_utf8 with `other`; the separators stay as they are. The Windows backend
// reads names so, as the Linux mapping does component by component: the same bytes reach the
// same file on either.
std::string name_as_utf8(std::string_view name, non_utf8_reading other = cp1252_to_utf8);

// Whether `a` and `b` are the same name without regard to case: ASCII letters, and the
// letters of Latin-1, Latin Extended-A, basic Greek and basic Cyrillic, each against its other
// case (one simple upper case per letter; no expansion, so "ß" is never "SS"). Bytes that are
// not valid UTF-8 match only themselves. Independent of the locale.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform
