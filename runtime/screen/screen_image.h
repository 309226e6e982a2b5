// The screen_image record and what display_thread may read of it: the record of the
// visible page, its cells, cursor and palette, the font metrics, and the two values through
// which the program side and the display side agree (display_pause, compare_valid).
//
// Records never move. image_table is a list of fixed blocks of kImageBlock records; growing
// the table adds a block and leaves every existing record where it is, so a reference to a
// record (visible_page_record()) stays valid for as long as its index is allocated. Indexes
// are positions in the table as always (index i lives in block i / kImageBlock).
//
// Who writes what while display_thread runs:
//  - The page set, the fonts, width/height/data/palette references of a page, and the
//    visible-page selection change only inside a display_pause bracket (program_thread
//    requests, display_thread acknowledges, program_thread changes and releases). Inside the
//    bracket display_thread reads nothing of any record, so these plain fields need no
//    further care.
//  - Cells, cursor fields (cursor_col, cursor_row, cursor_visible, cursor_start, cursor_end,
//    wrap_pending) and palette entries change at any time (ordinary printing is not
//    bracketed). Both sides go through the relaxed atomic accessors below, so each cell,
//    field and colour is read whole; a frame may show a half-finished print, which the next
//    composition corrects.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rt {

// Drawing and coordinate state of graphics pages; a text page only resets the two
// drawing-command values.
struct graphics_state {
  int32_t view_x1, view_y1, view_x2, view_y2;  // view port in pixels
  int32_t clip_x1, clip_y1;                    // first pixel inside the view
  float centre_x, centre_y;                    // centre point of the view
  float window_scale_x, window_scale_y;        // coordinate window scale
  float window_offset_x, window_offset_y;      // and offset
  float view_far_x, view_far_y;                // the view's far corner
  double draw_position;                        // drawing-command state: 0.0 after a reset
  double draw_scale;                           // 1.0 after a reset
};

// Bits of screen_image::flags.
constexpr uint32_t kImageOwnPalette = 1;  // palette is freed with the image
constexpr uint32_t kImagePage = 2;        // the image belongs to the page set
constexpr uint32_t kImageOwnData = 4;     // data is freed with the image

constexpr int kPaletteEntries = 256;

// One page or image. On a text page each cell is two bytes, character then attribute (the
// 16-bit value character | attribute << 8, little-endian); cells run row by row from the
// top-left corner, cell (c, r) (1-based) at byte ((r - 1) * width + c - 1) * 2. The
// attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Text-page data is 8-byte aligned and fills whole 8-byte words (text_data_bytes): the cells
// are shared through the 64-bit words that hold them, four to a word (see cell_load).
struct screen_image {
  void* lock;                // lock record of memory-block features; always null here
  uint64_t lock_set;         // non-zero when lock is present
  uint8_t in_use;            // 1 while the index is allocated
  uint8_t text;              // 1: text page (cells); 0: pixel image
  uint8_t console;           // 1: stands for the process console; never here
  uint16_t width;            // columns of a text page; pixels otherwise
  uint16_t height;           // rows of a text page; pixels otherwise
  uint8_t bytes_per_pixel;   // 2 text cells, 1 palette images, 4 32-bit images
  uint8_t bits_per_pixel;    // 16 for text cells
  uint32_t colour_mask;      // 0xFFFF on a text page
  uint16_t mode;             // 0 text; 1, 2, 7-13, 256 palette graphics; 32 true colour
  int32_t fg_colour;         // text pages: 0-31, bit 4 = blink
  uint32_t bg_colour;        // text pages: 0-7
  uint32_t default_colour;   // fg_colour at creation
  uint32_t font;             // font number, index into the font tables
  int16_t view_top;          // first row (1-based) of the print and scroll region
  int16_t view_bottom;       // last row of that region
  int16_t cursor_col;        // 1-based; shared, see cursor_read / cursor_write
  int16_t cursor_row;        // 1-based; shared
  uint8_t cursor_visible;    // text cursor shown (1); shared
  uint8_t cursor_start;      // first scan line of the cursor shape (0-31); shared
  uint8_t cursor_end;        // last scan line of the cursor shape (0-31); shared
  uint8_t* data;             // cells or pixels; cells shared, see cell_load / cell_store
  uint32_t flags;            // kImageOwnPalette | kImagePage | kImageOwnData
  uint32_t* palette;         // 256 colours 0xAARRGGBB (none on 32-bit images); shared
  uint32_t transparent_colour;  // 0xFFFFFFFF for none
  uint8_t no_blend;          // 32-bit images: store without alpha blending
  uint8_t wrap_pending;      // 0; 1 line end owed after filling the last column; 2 as 1 and
                             // the cursor shows at the start of the next row; shared
  uint8_t print_mode;        // graphics glyph backgrounds: 1 keep, 2 only, 3 fill
  graphics_state graphics;   // graphics pages only
};

// ---- Font metrics, indexed by font number 0..kFontSlots-1 (32 and up: loaded fonts).
// Written by the front end's thread at start-up before any other thread exists; read-only
// afterwards.
constexpr int kFontSlots = 49;
constexpr uint32_t kFontTextPage = 0x10;   // font_flags: text pages accept the font
constexpr uint32_t kFontCodePoints = 0x20; // font_flags: text given as 4-byte code points
extern int32_t font_width[kFontSlots];
extern int32_t font_height[kFontSlots];
extern uint32_t font_flags[kFontSlots];

// ---- Values shared between program_thread and display_thread.

// Page-set and text-font changes: 0 idle, 1 requested, 2 acknowledged.
// Writers: program_thread (0 -> 1 to request, back to 0 to release); display_thread
// (1 -> 2 to acknowledge, at the start and the end of each composition slot).
// Readers: display_thread composes nothing while it is not 0; program_thread waits for 2.
extern std::atomic<int32_t> display_pause;
constexpr int32_t kPauseIdle = 0;
constexpr int32_t kPauseRequested = 1;
constexpr int32_t kPauseAcknowledged = 2;

// 1: the next composition may reuse the previous frame and redraw only changed cells.
// Writers: program_thread clears it inside a display_pause bracket (page-set or font change);
// display_thread sets it after every composition. Reader: display_thread.
extern std::atomic<int32_t> compare_valid;

// The record of the visible page, or null before text mode 0 is set. Read by display_thread
// (outside a display_pause bracket); the reference changes only inside one.
screen_image* visible_page_record();

// ---- Relaxed atomic access to the shared parts of a record. program_thread writes through
// the store functions, display_thread reads through the load functions.
//
// Text cells are read and written as the aligned 64-bit words that hold them, so both
// threads touch that memory with one atomic size only, and a scroll moves four cells per
// access. Storing one cell reads its word and writes it back, which is sound because
// program_thread is the only thread that writes cells.

// The bytes to allocate for `cells` text cells: whole 8-byte words.
constexpr size_t text_data_bytes(size_t cells) { return (cells * 2 + 7) / 8 * 8; }

// Cell number `cell` (0-based, row by row) as character | attribute << 8.
uint16_t cell_load(const screen_image& image, size_t cell);
void cell_store(screen_image& image, size_t cell, uint16_t value);
// `count` cells from cell `from` on copied to cell `to` on, first to last (to < from when the
// ranges overlap), and `count` cells from `first` on set to `value`: what scrolling needs.
void cells_move(screen_image& image, size_t to, size_t from, size_t count);
void cells_fill(screen_image& image, size_t first, size_t count, uint16_t value);
// Copies all width * height cells (width * height * 2 bytes) into `out`.
void cells_read(const screen_image& image, uint8_t* out);
// Cells `first` .. `first` + `count` - 1 into `out`, as cell_load gives them.
void cells_load(const screen_image& image, size_t first, size_t count, uint16_t* out);

// The cursor fields of a record, read or written together (each field atomically).
struct cursor_state {
  int16_t col;
  int16_t row;
  uint8_t visible;
  uint8_t start;
  uint8_t end;
  uint8_t wrap_pending;
};
cursor_state cursor_read(const screen_image& image);
void cursor_write(screen_image& image, const cursor_state& cursor);

// The 256 palette entries into `out`; image.palette must not be null.
void palette_read(const screen_image& image, uint32_t* out);
// Sets palette entry `index` (program_thread).
void palette_store(screen_image& image, int index, uint32_t colour);

}  // namespace rt
