// The bytes of a name component as UTF-8 (the encoding of names on disk here), and names
// compared without regard to case.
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

// The UTF-8 spelling of one name component: `bytes` itself when it is valid UTF-8, else
// `bytes` read as code page 1252 (what Windows would make of bytes a program hands it). The
// choice is made per component, since a program joins components from different sources (a
// typed folder, a name read from a file) with separators between them. ASCII is unchanged
// either way, so separators, dots and spaces keep their places.
std::string component_as_utf8(std::string_view bytes);

// Whether `a` and `b` are the same name without regard to case: ASCII letters, and the
// letters of Latin-1, Latin Extended-A, basic Greek and basic Cyrillic, each against its other
// case (one simple upper case per letter; no expansion, so "ß" is never "SS"). Bytes that are
// not valid UTF-8 match only themselves. Independent of the locale.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform
