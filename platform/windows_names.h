// Windows-style file names ("D:\Data\List.CSV") mapped onto real paths of this machine, and
// errno values mapped onto the Windows error numbers the runtime expects.
//
// Drive letters: a letter maps to the folder named by the entry `<letter>` (lower case, a
// symbolic link or a folder) in `$XDG_CONFIG_HOME/xyraster/drives/` (or
// `$HOME/.config/xyraster/drives/` when XDG_CONFIG_HOME is unset, empty or relative). Without
// an entry, C: is the home folder and Z: is `/`; every other letter is missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Windows error numbers that only this layer produces.
enum : uint32_t {
  kErrorFileExists = 80,      // a new file was asked for and the name exists
  kErrorDirectoryName = 267,  // a folder was asked for and the name is a file
};

// What the caller is about to do with the name; it changes how the last component is read.
enum class name_use {
  file,    // open or create a file: a trailing separator is an error (3)
  folder,  // make it the current directory: a trailing separator is allowed
};

struct mapped_name {
  uint32_t error = kErrorSuccess;  // a Windows error number; when not 0 the rest is empty
  std::string path;                // the real path; its last component may not exist yet
  bool exists = false;             // the path names an existing entry (links followed)
  bool is_folder = false;          // ... and that entry is a folder
};

// Maps a Windows-style name onto a real path. Reads the drive configuration, the current
// directory and the folders along the path; changes nothing. Rules:
//  - the empty name is 3; `< > | ? * "`, control characters and a colon anywhere but after
//    a leading drive letter are 123;
//  - `X:` starts at drive X's folder (3 when the drive is missing), a leading separator at
//    `/`, anything else at the current directory; `\` and `/` both separate and runs of
//    separators count as one; `.` and `..` are applied to the name first and never climb
//    above a drive's folder;
//  - each remaining component is taken as UTF-8, the encoding of names here, when its bytes
//    are valid UTF-8, and otherwise read as code page 1252 and converted (what Windows makes of
//    a program's name bytes); see component_as_utf8. The choice is per component, since a
//    name is often joined from pieces of different origin;
//  - each component matches an existing entry without regard to case (same_ignoring_case: an
//    exact match wins, then the first in byte order); when none matches its UTF-8 spelling, an
//    entry named by the bytes as given is looked for the same way; a missing folder on the
//    way is 3;
//  - the last component loses its trailing dots and spaces (nothing left means the folder
//    itself, never its parent); other components lose one trailing dot and keep their
//    spaces, except one made only of dots ("...", "...."), which is a name as it stands;
//  - the result never leaves the start folder: every component below it is an entry found
//    there (a link among them is followed, as the user made it);
//  - a missing last component keeps the case it was given, in its UTF-8 spelling, and is
//    reported with exists false.
// Thread: any; the environment must not be changed meanwhile.
mapped_name map_windows_name(std::string_view name, name_use use);

// The real path map_windows_name gives for a file `name` when every component is found by its
// own spelling (the usual case), worked out without a single look-up; empty when the name
// breaks a rule. Opening it finds that very file, or fails when some component is spelt
// otherwise on disk, and map_windows_name must decide. Thread: any.
std::string exact_windows_path(std::string_view name);

// The folder drive `letter` maps to (see above), resolved to a real path once and kept (a
// drive configured anew is seen by the next process); empty when the letter has no folder.
// Thread: any.
std::string drive_folder(char letter);

// Which call failed with an errno value; the same errno can mean different Windows errors.
enum class failed_step {
  lookup_folder,  // finding or opening a folder on the way to the name
  lookup_last,    // finding or opening the named entry itself
  read,
  write,
  other,  // seek, size, close
};

// The Windows error number for `err` (an errno value) after `step` failed.
uint32_t windows_error_from_errno(int err, failed_step step);

}  // namespace platform
