// The table of Windows-style names that the name tests run: the small tree on drive T: and,
// for every name, what opening it for input (read, open existing) and for output (write, open
// always) gives. The Linux test runs it against our mapping; the Windows test runs it through
// the Windows build's own backend and shows both side by side.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/platform.h"

// A folder path of five parts, fifty characters each and a '/' after each: a name below it on a
// drive is longer than MAX_PATH (260 characters).
#define XY_DEEP_FOLDER                                    \
  "Deep folder 1 of five folders, fifty letters each!/"   \
  "Deep folder 2 of five folders, fifty letters each!/"   \
  "Deep folder 3 of five folders, fifty letters each!/"   \
  "Deep folder 4 of five folders, fifty letters each!/"   \
  "Deep folder 5 of five folders, fifty letters each!/"

namespace xytest {

// Each file holds its own path relative to T:'s folder, so a read shows which file a name
// reached; the files beside that folder show as "../name".
const char* const kTree[] = {
    "List.csv",     "dir/x.csv", "Mixed/Sub/Deep.csv", "space /y.csv", "EXACT.csv",
    "exact.csv",    "readonly.csv", "held.csv",        ".../z.csv",
    XY_DEEP_FOLDER "Deep.csv",
    // Names beyond ASCII, in UTF-8 as names are kept here, and one in the bytes of code page
    // 1252 (a file system that keeps names in another encoding). "Łódź" has letters that code
    // page 1252 lacks.
    "Brücke/Messstelle Süd.csv", "Straße.csv", "Über.csv", "über.csv", "Αθήνα.csv",
    "москва.csv", "Ÿpsilon.csv", "raw\xE9.csv", "Łódź/Müller.csv",
};
const char* const kBeside[] = {"../secret.txt", "../List.csv", "../dir/x.csv"};

// Entries beyond plain files, each made the way the system at hand allows: kReadOnlyFile
// cannot be written (no write bit; on Windows the read-only attribute), kHeldFile is held
// open by another handle that shares nothing, and the links are the user's own, made in
// T:'s folder: "outward" leads to the folder beside it, "dangling.csv" to a missing
// "made.csv", "dangling_deep.csv" to a file in a missing folder.
constexpr const char* kReadOnlyFile = "readonly.csv";
constexpr const char* kHeldFile = "held.csv";
struct user_link {
  const char* name;
  const char* target;  // relative to T:'s folder
  bool folder;         // the target is a folder
};
const user_link kUserLinks[] = {
    {"outward", "..", true},
    {"dangling.csv", "made.csv", false},
    {"dangling_deep.csv", "nodir/made.csv", false},
};

struct name_case {
  const char* name;
  uint32_t read_error;       // R: 0 when it opens
  const char* reads;         // R: the file it reaches when it opens
  uint32_t write_error;      // W: 0 creates a file, 183 reopens one, else the failure
  const char* creates;       // W with 0: the file that appears, in the case it must have
};

inline void PrintTo(const name_case& row, std::ostream* out) { *out << '"' << row.name << '"'; }

constexpr uint32_t kOpened = 0;
constexpr uint32_t kExisting = platform::kErrorAlreadyExists;
constexpr uint32_t kNotFound = platform::kErrorFileNotFound;
constexpr uint32_t kNoPath = platform::kErrorPathNotFound;
constexpr uint32_t kDenied = platform::kErrorAccessDenied;
constexpr uint32_t kBadName = platform::kErrorInvalidName;
constexpr uint32_t kSharing = platform::kErrorSharingViolation;

const name_case kNameCases[] = {
    // Existing and missing files, missing folders and drives.
    {"T:\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\dir\\new.csv", kNotFound, nullptr, kOpened, "dir/new.csv"},
    {"T:\\nodir\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\List.csv\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"Q:\\x\\y.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"", kNoPath, nullptr, kNoPath, nullptr},
    // Folders opened as files.
    {"T:\\dir", kDenied, nullptr, kDenied, nullptr},
    {"T:", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\", kNoPath, nullptr, kNoPath, nullptr},
    // Characters no name may hold; a letter typed with its colon doubles the colon.
    {"T:\\Li<st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li>st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li|st.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\List.cs?", kBadName, nullptr, kBadName, nullptr},
    {"T:\\*.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\\"List.csv\"", kBadName, nullptr, kBadName, nullptr},
    {"Q:\\d*r\\x.csv", kBadName, nullptr, kBadName, nullptr},
    {"T::\\List.csv", kBadName, nullptr, kBadName, nullptr},
    {"T:\\Li\tst.csv", kBadName, nullptr, kBadName, nullptr},
    // Trailing spaces and dots: stripped from the last component.
    {"T:\\List.csv  ", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\List.csv.", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\List.csv. .", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\New.csv ", kNotFound, nullptr, kOpened, "New.csv"},
    {"T:\\dir\\New.csv..", kNotFound, nullptr, kOpened, "dir/New.csv"},
    // ... on a folder: a space is kept, one dot is dropped.
    {"T:\\dir \\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\space \\y.csv", kOpened, "space /y.csv", kExisting, nullptr},
    {"T:\\dir.\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir..\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    // Case: matched without regard to it; an exact match wins; a new file keeps its case.
    {"T:\\LIST.CSV", kOpened, "List.csv", kExisting, nullptr},
    {"t:\\mixed\\SUB\\deep.CSV", kOpened, "Mixed/Sub/Deep.csv", kExisting, nullptr},
    {"T:\\exact.csv", kOpened, "exact.csv", kExisting, nullptr},
    {"T:\\EXACT.csv", kOpened, "EXACT.csv", kExisting, nullptr},
    {"T:\\Exact.CSV", kOpened, "EXACT.csv", kExisting, nullptr},
    {"T:\\MIXED\\NewFile.CSV", kNotFound, nullptr, kOpened, "Mixed/NewFile.CSV"},
    // Separators: both kinds, mixed, doubled.
    {"T:/Mixed\\Sub/Deep.csv", kOpened, "Mixed/Sub/Deep.csv", kExisting, nullptr},
    {"T:\\\\dir\\\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir//x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    // `.` and `..`, applied to the name before anything is looked up; never above the drive.
    {"T:\\dir\\.\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\nodir\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:List.csv", kOpened, "List.csv", kExisting, nullptr},
    // Read-only files and files held without sharing.
    {"T:\\readonly.csv", kOpened, "readonly.csv", kDenied, nullptr},
    {"T:\\HELD.csv", kSharing, nullptr, kSharing, nullptr},
    // A folder part made only of dots, three or more, is a name as it stands (Windows leaves
    // such a part alone when it normalises a path): "..." is the folder "..." of the tree,
    // "...." a missing one. A last part of dots (and spaces) is stripped to nothing: the
    // folder itself. None of them climbs out of T:'s folder, in any spelling.
    {"T:\\...\\secret.txt", kNotFound, nullptr, kOpened, ".../secret.txt"},
    {"T:\\...\\x.csv", kNotFound, nullptr, kOpened, ".../x.csv"},
    {"T:\\...\\List.csv", kNotFound, nullptr, kOpened, ".../List.csv"},
    {"T:...\\secret.txt", kNotFound, nullptr, kOpened, ".../secret.txt"},
    {"T:/...\\secret.txt", kNotFound, nullptr, kOpened, ".../secret.txt"},
    {"T:\\...\\dir\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\dir\\...\\List.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\dir\\..\\x.csv", kNotFound, nullptr, kOpened, ".../x.csv"},
    {"T:\\...\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},  // ".." undoes "..."
    {"T:\\...\\", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...\\z.csv", kOpened, ".../z.csv", kExisting, nullptr},
    {"T:\\....\\z.csv", kNoPath, nullptr, kNoPath, nullptr},  // a folder "....": missing
    {"T:\\.....\\z.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\....\\new.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\...", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\...", kDenied, nullptr, kDenied, nullptr},
    {"T:...", kDenied, nullptr, kDenied, nullptr},
    // ... with trailing spaces and dots: a folder part keeps its spaces (a missing folder),
    // a last part loses them with the dots.
    {"T:\\... \\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\.. \\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\. \\List.csv", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\.. .\\secret.txt", kNoPath, nullptr, kNoPath, nullptr},
    {"T:\\dir\\.. ", kDenied, nullptr, kDenied, nullptr},
    {"T:\\dir\\. . ..", kDenied, nullptr, kDenied, nullptr},
    // ".." chains through existing and missing folders end at T:'s folder at the highest.
    {"T:\\dir\\..\\..\\..\\secret.txt", kNotFound, nullptr, kOpened, "secret.txt"},
    {"T:\\nodir\\..\\..\\x.csv", kNotFound, nullptr, kOpened, "x.csv"},
    {"T:..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\nodir\\deeper\\..\\..\\..\\dir\\x.csv", kOpened, "dir/x.csv", kExisting, nullptr},
    {"T:\\dir\\..\\nodir\\..\\..\\List.csv", kOpened, "List.csv", kExisting, nullptr},
    {"T:\\..", kDenied, nullptr, kDenied, nullptr},
    // Names longer than MAX_PATH follow the rules of short ones: case, "." and "..", trailing
    // dots and spaces, missing folders.
    {"T:\\" XY_DEEP_FOLDER "Deep.csv", kOpened, XY_DEEP_FOLDER "Deep.csv", kExisting, nullptr},
    {"T:\\" XY_DEEP_FOLDER "DEEP.CSV", kOpened, XY_DEEP_FOLDER "Deep.csv", kExisting, nullptr},
    {"T:\\dir\\..\\" XY_DEEP_FOLDER ".\\Deep.csv", kOpened, XY_DEEP_FOLDER "Deep.csv", kExisting,
     nullptr},
    {"T:\\" XY_DEEP_FOLDER "New.csv. ", kNotFound, nullptr, kOpened, XY_DEEP_FOLDER "New.csv"},
    {"T:\\" XY_DEEP_FOLDER "nodir\\x.csv", kNoPath, nullptr, kNoPath, nullptr},
    // Links the user made inside T:'s folder are the user's: they are followed, and output
    // through a dangling one creates its target.
    {"T:\\outward\\secret.txt", kOpened, "../secret.txt", kExisting, nullptr},
    {"T:\\dangling.csv", kNotFound, nullptr, kOpened, "made.csv"},
    {"T:\\DANGLING.CSV", kNotFound, nullptr, kOpened, "made.csv"},
    {"T:\\dangling_deep.csv", kNotFound, nullptr, kNoPath, nullptr},
    // Names beyond ASCII: a component whose bytes are valid UTF-8 is taken as it is, any other
    // is read as code page 1252 (0xFC is "ü", 0xDC "Ü", 0x80 "€"); each component is read on
    // its own, so a typed folder and a file name in UTF-8 meet in one name.
    {"T:\\Brücke\\Messstelle Süd.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting, nullptr},
    {"T:\\Br\xFC" "cke\\Messstelle S\xFC" "d.csv", kOpened, "Brücke/Messstelle Süd.csv",
     kExisting, nullptr},
    {"T:\\Br\xFC" "cke\\Messstelle Süd.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting,
     nullptr},
    {"T:\\Brücke\\Messstelle S\xFC" "d.csv", kOpened, "Brücke/Messstelle Süd.csv", kExisting,
     nullptr},
    {"T:\\Br\xFC" "cke\\Neu \x80.csv", kNotFound, nullptr, kOpened, "Brücke/Neu €.csv"},
    {"T:\\Br\xFC" "cke\\Neu € \xE4.csv", kNotFound, nullptr, kOpened, "Brücke/Neu â‚¬ ä.csv"},
    {"T:\\Br\xFC" "cke.csv", kNotFound, nullptr, kOpened, "Brücke.csv"},
    // ... UTF-8 of two, three and four bytes is taken as it is; bytes that only look like
    // UTF-8 (an overlong "/", a surrogate, a value above U+10FFFF) are read as 1252.
    {"T:\\Neu € ä 😀.csv", kNotFound, nullptr, kOpened, "Neu € ä 😀.csv"},
    {"T:\\x\xC0\xAF.csv", kNotFound, nullptr, kOpened, "xÀ¯.csv"},
    {"T:\\x\xED\xA0\x80.csv", kNotFound, nullptr, kOpened, "xí\xC2\xA0€.csv"},
    {"T:\\x\xF4\x90\x80\x80.csv", kNotFound, nullptr, kOpened, "xô\xC2\x90€€.csv"},
    // ... a name cut inside a UTF-8 character (an output name made from the first bytes of a
    // longer one) is no longer UTF-8: its bytes are read as code page 1252, the lone 0xC3 as
    // "Ã", and the name made is whole UTF-8.
    {"T:\\Br\xC3" "B.CSV", kNotFound, nullptr, kOpened, "BrÃB.CSV"},
    {"T:\\Brücke\\Messstelle S\xC3", kNotFound, nullptr, kOpened, "Brücke/Messstelle SÃ"},
    // ... a folder whose letters code page 1252 lacks is reached by its UTF-8 name, under which
    // a name in either reading meets the file: a list saved in UTF-8 or in 1252 names the same
    // data file, and the output name cut from "Müller.csv" (five bytes off) keeps its "ü". Its
    // nearest spelling in 1252 bytes ("£ódŸ") is another name.
    {"T:\\Łódź\\Müller.csv", kOpened, "Łódź/Müller.csv", kExisting, nullptr},
    {"T:\\Łódź\\M\xFC" "ller.csv", kOpened, "Łódź/Müller.csv", kExisting, nullptr},
    {"T:\\ŁÓDŹ\\MÜLLER.CSV", kOpened, "Łódź/Müller.csv", kExisting, nullptr},
    {"T:\\Łódź\\MülleB.CSV", kNotFound, nullptr, kOpened, "Łódź/MülleB.CSV"},
    {"T:\\\xA3\xF3" "d\x9F\\Müller.csv", kNoPath, nullptr, kNoPath, nullptr},
    // ... case is ignored for the letters of Latin-1, Latin Extended-A, Greek and Cyrillic as
    // for ASCII, in either reading; an exact match still wins; "ß" is not "SS", and a dotless
    // "ı" is no "i".
    {"T:\\BR\xDC" "CKE\\MESSSTELLE S\xDC" "D.CSV", kOpened, "Brücke/Messstelle Süd.csv",
     kExisting, nullptr},
    {"t:\\brÜcke\\messstelle sÜd.CSV", kOpened, "Brücke/Messstelle Süd.csv", kExisting, nullptr},
    {"T:\\STRAßE.CSV", kOpened, "Straße.csv", kExisting, nullptr},
    {"T:\\stra\xDF" "e.csv", kOpened, "Straße.csv", kExisting, nullptr},
    {"T:\\STRASSE.csv", kNotFound, nullptr, kOpened, "STRASSE.csv"},
    {"T:\\über.csv", kOpened, "über.csv", kExisting, nullptr},
    {"T:\\\xDC" "ber.csv", kOpened, "Über.csv", kExisting, nullptr},
    {"T:\\ÜBER.CSV", kOpened, "Über.csv", kExisting, nullptr},
    {"T:\\ΑΘΉΝΑ.CSV", kOpened, "Αθήνα.csv", kExisting, nullptr},
    {"T:\\МОСКВА.csv", kOpened, "москва.csv", kExisting, nullptr},
    {"T:\\\xFF" "PSILON.csv", kOpened, "Ÿpsilon.csv", kExisting, nullptr},
    {"T:\\L\xC4\xB1st.csv", kNotFound, nullptr, kOpened, "Lıst.csv"},
    // ... an entry named by the bytes given is found when no UTF-8 spelling matches; a new
    // file takes the UTF-8 spelling.
    {"T:\\raw\xE9.csv", kOpened, "raw\xE9.csv", kExisting, nullptr},
    {"T:\\RAW\xE9.CSV", kOpened, "raw\xE9.csv", kExisting, nullptr},
    {"T:\\RAW\xC9.csv", kNotFound, nullptr, kOpened, "RAWÉ.csv"},
};

}  // namespace xytest
