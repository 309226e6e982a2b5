// Pixel art of the two built-in 32-bit images and their creation.
#include "runtime/screen/builtin_images.h"

#include "runtime/screen/image_table.h"
#include "runtime/screen/images.h"

namespace rt {

// Stays 0 until builtin_images_create runs. After that it holds whatever image_new returned,
// because image_from_art passes every result on, -1 included.
int32_t builtin_pointer_image = 0;
int32_t builtin_emblem_image = 0;

namespace {

// One character a pixel: '.' transparent black, '#' black outline, 'o' white, 'b' blue,
// 'r' red, 'g' grey.
struct art_colour {
  char key;
  uint32_t argb;
};
// Alpha sits in the top byte. It is 0x00 for '.', so those pixels are fully transparent, and 0xFF
// for every other key.
constexpr art_colour kArtColours[] = {
    {'.', 0x00000000}, {'#', 0xFF000000}, {'o', 0xFFFFFFFF},
    {'b', 0xFF2050C0}, {'r', 0xFFD02020}, {'g', 0xFF808080},
};

constexpr const char* kPointerArt[16] = {
    "#...............", "##..............", "#o#.............", "#oo#............",
    "#ooo#...........", "#oooo#..........", "#ooooo#.........", "#oooooo#........",
    "#ooooooo#.......", "#oooooooo#......", "#ooooo#####.....", "#oo#oo#.........",
    "#o#.#oo#........", "##..#oo#........", "#....#oo#.......", ".....####.......",
};

// Axes with a rising line through four marked points: the tool's own subject.
constexpr const char* kEmblemArt[32] = {
    "oooooooooooooooooooooooooooooooo", "o..............................o",
    "o.#............................o", "o.#........................rr..o",
    "o.#.......................rrrr.o", "o.#.......................rrrr.o",
    "o.#......................b.rr..o", "o.#.....................b......o",
    "o.#....................b.......o", "o.#...................b........o",
    "o.#..................b.........o", "o.#.............rr..b..........o",
    "o.#............rrrrb...........o", "o.#............rrrr............o",
    "o.#...........b.rr.............o", "o.#..........b.................o",
    "o.#.........b..................o", "o.#........b...................o",
    "o.#.......b....................o", "o.#......b.....................o",
    "o.#..rr.b......................o", "o.#.rrrr.......................o",
    "o.#.rrrr.......................o", "o.#..rr........................o",
    "o.#..g...g...g...g...g...g...g.o", "o.##############################",
    "o.#..g...g...g...g...g...g...g.o", "o..............................o",
    "o..............................o", "o..............................o",
    "o..............................o", "oooooooooooooooooooooooooooooooo",
};

// Counts each row's characters up to its NUL. The static_assert below uses it so that
// image_from_art, which reads rows[y][x] for each x below side, never reads past the end of a row
// string.
constexpr bool rows_are(const char* const* rows, int count, int length) {
  for (int y = 0; y < count; ++y) {
    int n = 0;
    while (rows[y][n] != '\0') ++n;
    if (n != length) return false;
  }
  return true;
}
static_assert(rows_are(kPointerArt, 16, 16) && rows_are(kEmblemArt, 32, 32));

// A linear search of the table. A key not in it gives 0, which is the same pixel as '.'.
uint32_t colour_of(char key) {
  for (const art_colour& c : kArtColours) {
    if (c.key == key) return c.argb;
  }
  return 0;
}

// Only a handle below -1 is filled. Its record index is its negation, so -7 gives record 7, whose
// data is read as side*side 32-bit pixels stored row by row: art row y, column x lands at
// y*side+x. Any other result of image_new is returned untouched.
int32_t image_from_art(const char* const* rows, int32_t side) {
  const int32_t handle = image_new(side, side, kTrueColourMode, true);
  if (handle >= 0 || handle == -1) return handle;
  auto* pixels = reinterpret_cast<uint32_t*>(image_at(static_cast<uint32_t>(-handle)).data);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) pixels[y * side + x] = colour_of(rows[y][x]);
  }
  return handle;
}

}  // namespace

// Makes the pointer first, then the emblem. A failure of the first does not stop the second, and
// each global keeps its own result.
void builtin_images_create() {
  builtin_pointer_image = image_from_art(kPointerArt, 16);
  builtin_emblem_image = image_from_art(kEmblemArt, 32);
}

}  // namespace rt
