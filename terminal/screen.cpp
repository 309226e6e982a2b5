// The terminal's screen: cells, colour pairs, the cursor, the small-terminal notice and the
// boxes, all through ncurses on the front end's thread.
#include "terminal/screen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>

#include "display/code_page_437.h"
#include "platform/platform.h"
#include "terminal/colours.h"

namespace terminal {

namespace {

constexpr int kEscapeDelayMs = 25;  // Esc alone is told from a key's sequence this soon
constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;
constexpr uint8_t kForegroundBits = 0x0F;
constexpr uint8_t kBlinkBackgroundBits = 0x07;
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kBackgroundShift = 4;
constexpr uint16_t kBlankCell = 0x0720;  // a space, light grey on black
constexpr int kBoxForeground = 15;      // the box: bright white on blue, from the palette
constexpr int kBoxBackground = 1;
constexpr int kBoxMargin = 2;           // blank columns between the frame and the text
constexpr int kBoxFrameRows = 4;        // top edge, blank row, answer row, bottom edge
constexpr char kYesNoHint[] = "Y = Yes    N = No";
constexpr char kOkHint[] = "Enter = OK";
constexpr int kEnterCharacter = 13;
constexpr int kLineFeed = 10;

// What the screen shows and how, the front end's thread only.
struct screen_state {
  bool open = false;
  int colours = 0;  // the terminal's colours; below 8: none used
  int width = kDefaultColumns;
  int height = kDefaultRows;
  std::vector<uint16_t> cells = std::vector<uint16_t>(kDefaultColumns * kDefaultRows, kBlankCell);
  uint32_t palette[kTextColours] = {};
  bool blink = true;
  int cursor_col = -1;
  int cursor_row = -1;
  bool cursor_visible = false;
  std::map<int, short> pairs;  // (terminal foreground << 16 | background) -> colour pair
  short next_pair = 1;         // pair 0 is the terminal's own colours
  WINDOW* box = nullptr;       // the box on show, or null
  std::string box_caption;     // what the box shows, to draw it again after a resize
  std::vector<std::string> box_text;
  uint32_t box_style = 0;
};
screen_state g_screen;

// A terminal one row short of the page (80x24, the commonest size) still shows all a user
// needs: the tool prints in the rows above the last, which holds only the closing prompt. The
// view shows the page's top rows while the last row is blank, and its bottom rows once the
// last row holds something.
bool too_small() { return LINES < g_screen.height - 1 || COLS < g_screen.width; }

bool blank_character(uint16_t cell) {
  const uint8_t c = static_cast<uint8_t>(cell & 0xFF);
  return c == ' ' || c == 0 || c == 0xFF;
}

// The page row shown on the terminal's first row: 0, or 1 on a terminal one row short while
// the page's last row holds something.
int first_shown_row() {
  if (LINES >= g_screen.height || g_screen.height < 2) return 0;
  const size_t last_row = static_cast<size_t>(g_screen.height - 1) * g_screen.width;
  for (size_t i = last_row; i < last_row + g_screen.width && i < g_screen.cells.size(); ++i) {
    if (!blank_character(g_screen.cells[i])) return 1;
  }
  return 0;
}

// The colour pair for palette entries `fg` and `bg`, made on first use; 0 (the terminal's
// own colours) without colours or when the terminal has no pair left.
short pair_for(int fg, int bg) {
  if (g_screen.colours < 8) return 0;
  const int tf = nearest_colour(g_screen.palette[fg], g_screen.colours);
  const int tb = nearest_colour(g_screen.palette[bg], g_screen.colours);
  const int key = tf << 16 | tb;
  if (const auto found = g_screen.pairs.find(key); found != g_screen.pairs.end()) {
    return found->second;
  }
  if (g_screen.next_pair >= COLOR_PAIRS) return 0;
  const short pair = g_screen.next_pair++;
  init_pair(pair, static_cast<short>(tf), static_cast<short>(tb));
  g_screen.pairs.emplace(key, pair);
  return pair;
}

// Brightness for telling foreground from background on a terminal without colours.
int brightness(uint32_t argb) {
  return static_cast<int>(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF));
}

// Draws the page's cell `index` where the view shows it (`first_row`: first_shown_row).
void draw_cell(size_t index, uint16_t value, int first_row) {
  const int col = static_cast<int>(index % g_screen.width);
  const int row = static_cast<int>(index / g_screen.width) - first_row;
  if (row < 0 || row >= LINES) return;
  const uint8_t attr = static_cast<uint8_t>(value >> 8);
  const int fg = attr & kForegroundBits;
  const int bg = g_screen.blink ? (attr >> kBackgroundShift) & kBlinkBackgroundBits
                                : attr >> kBackgroundShift;
  attr_t look = (g_screen.blink && (attr & kBlinkBit) != 0) ? A_BLINK : A_NORMAL;
  if (g_screen.colours < 8 &&
      brightness(g_screen.palette[bg]) > brightness(g_screen.palette[fg])) {
    look |= A_REVERSE;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(display::cp437_to_unicode(value & 0xFF)), 0};
  cchar_t cell;
  setcchar(&cell, text, look, pair_for(fg, bg), nullptr);
  mvwadd_wch(stdscr, row, col, &cell);
}

void place_cursor() {
  const bool shown = g_screen.cursor_visible && g_screen.box == nullptr && !too_small() &&
                     g_screen.cursor_col >= 0 && g_screen.cursor_col < g_screen.width &&
                     g_screen.cursor_row >= 0 && g_screen.cursor_row < g_screen.height;
  const int row = g_screen.cursor_row - first_shown_row();
  const bool on_screen = shown && row >= 0 && row < LINES;
  curs_set(on_screen ? 1 : 0);
  if (on_screen) wmove(stdscr, row, g_screen.cursor_col);
}

void show_notice() {
  char notice[160];
  std::snprintf(notice, sizeof notice,
                "xyraster needs a terminal of at least %dx%d; this one is %dx%d. "
                "Please make it larger.",
                g_screen.width, g_screen.height - 1, COLS, LINES);
  werase(stdscr);
  // Wrapped at the spaces to the terminal's width, so a narrow one still shows all of it.
  const std::string text = notice;
  const size_t width = static_cast<size_t>(std::max(COLS, 1));
  size_t start = 0;
  for (int row = 0; row < LINES && start < text.size(); ++row) {
    size_t end = text.size();
    if (end - start > width) {
      end = text.rfind(' ', start + width);
      if (end == std::string::npos || end <= start) end = start + width;
    }
    mvwaddnstr(stdscr, row, 0, text.c_str() + start, static_cast<int>(end - start));
    start = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
}

// `text` (bytes of the boxes' single-byte character set) as wide characters.
std::wstring wide(const std::string& text) {
  std::wstring out;
  for (const char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool screen_open() {
  // Only the character type follows the user's locale: number formatting stays the C one.
  // Without a locale of its own (C or POSIX, as in many containers) the terminal is taken to
  // speak UTF-8, as terminals do: the page's characters need more than ASCII.
  const char* chosen = std::setlocale(LC_CTYPE, "");
  const bool plain = chosen == nullptr || std::strcmp(chosen, "C") == 0 ||
                     std::strcmp(chosen, "POSIX") == 0;
  if (plain && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  set_term(screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  if (has_colors() && start_color() == OK) g_screen.colours = COLORS;
  g_screen.open = true;
  curs_set(0);
  werase(stdscr);
  wrefresh(stdscr);
  return true;
}

void screen_close() {
  if (!g_screen.open) return;
  g_screen.open = false;
  if (g_screen.box != nullptr) delwin(g_screen.box);
  g_screen.box = nullptr;
  curs_set(1);
  endwin();
}

void screen_apply(const picture_changes& changes) {
  const size_t count = static_cast<size_t>(changes.width) * changes.height;
  if (changes.whole) {
    g_screen.width = changes.width;
    g_screen.height = changes.height;
    g_screen.cells.assign(count, kBlankCell);
    std::copy(std::begin(changes.palette), std::end(changes.palette), g_screen.palette);
    g_screen.blink = changes.blink;
    g_screen.pairs.clear();
    g_screen.next_pair = 1;
  }
  const int shown_before = first_shown_row();
  for (const cell_change& c : changes.cells) {
    if (c.index < g_screen.cells.size()) g_screen.cells[c.index] = c.value;
  }
  const bool view_moved = first_shown_row() != shown_before;
  g_screen.cursor_col = changes.cursor_col;
  g_screen.cursor_row = changes.cursor_row;
  g_screen.cursor_visible = changes.cursor_visible;
  if (changes.whole || view_moved || too_small()) {
    screen_redraw();
    return;
  }
  const int first_row = first_shown_row();
  for (const cell_change& c : changes.cells) {
    if (c.index < g_screen.cells.size()) draw_cell(c.index, c.value, first_row);
  }
  place_cursor();
  wnoutrefresh(stdscr);
  if (g_screen.box != nullptr) {  // the page changes around it, the box stays on top
    touchwin(g_screen.box);
    wnoutrefresh(g_screen.box);
  }
  doupdate();
}

void screen_redraw() {
  if (too_small()) {
    show_notice();
  } else {
    werase(stdscr);
    const int first_row = first_shown_row();
    for (size_t i = 0; i < g_screen.cells.size(); ++i) draw_cell(i, g_screen.cells[i], first_row);
  }
  place_cursor();
  wnoutrefresh(stdscr);
  if (g_screen.box != nullptr) {
    touchwin(g_screen.box);
    wnoutrefresh(g_screen.box);
  }
  doupdate();
}

key_read screen_read_key(int wait_ms, bool* function_key, uint32_t* value) {
  WINDOW* from = g_screen.box != nullptr ? g_screen.box : stdscr;
  wtimeout(from, wait_ms);
  wint_t got = 0;
  const int kind = wget_wch(from, &got);
  if (kind == ERR) {
    // A time-out, or a read that failed: a terminal that hung up reports it at once.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const bool gone = poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL));
    return gone ? key_read::terminal_gone : key_read::none;
  }
  if (kind == KEY_CODE_YES && got == KEY_RESIZE) {
    screen_redraw();
    if (g_screen.box != nullptr) {
      const std::string caption = g_screen.box_caption;
      const std::vector<std::string> lines = g_screen.box_text;
      screen_show_box(caption, lines, g_screen.box_style);
    }
    return key_read::none;
  }
  *function_key = kind == KEY_CODE_YES;
  *value = static_cast<uint32_t>(got);
  return key_read::key;
}

std::vector<std::string> box_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (line.size() > kBoxTextWidth) {
      size_t cut = line.rfind(' ', kBoxTextWidth);
      if (cut == std::string::npos || cut == 0) cut = kBoxTextWidth;
      lines.push_back(line.substr(0, cut));
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

int box_answer(uint32_t style, bool function_key, uint32_t value) {
  if ((style & 0xF) == platform::kMbYesNo) {
    if (function_key) return 0;
    if (value == 'y' || value == 'Y') return platform::kIdYes;
    if (value == 'n' || value == 'N') return platform::kIdNo;
    return 0;
  }
  const bool enter = function_key ? value == static_cast<uint32_t>(KEY_ENTER)
                                  : value == kEnterCharacter || value == kLineFeed;
  return enter ? platform::kIdOk : 0;
}

void screen_show_box(const std::string& caption, const std::vector<std::string>& lines,
                     uint32_t style) {
  g_screen.box_caption = caption;
  g_screen.box_text = lines;
  g_screen.box_style = style;
  const std::string hint = (style & 0xF) == platform::kMbYesNo ? kYesNoHint : kOkHint;
  size_t inner = std::max(hint.size(), caption.size() + 2);
  for (const std::string& line : lines) inner = std::max(inner, line.size());
  const int area_cols = std::min(COLS, g_screen.width);
  const int area_rows = std::min(LINES, g_screen.height);
  const int width = std::min(static_cast<int>(inner) + 2 * kBoxMargin + 2, std::max(COLS, 1));
  const int height =
      std::min(static_cast<int>(lines.size()) + kBoxFrameRows, std::max(LINES, 1));
  const int left = std::max(0, (area_cols - width) / 2);
  const int top = std::max(0, (area_rows - height) / 2);
  if (g_screen.box != nullptr) delwin(g_screen.box);
  g_screen.box = newwin(height, width, top, left);
  if (g_screen.box == nullptr) return;
  WINDOW* box = g_screen.box;
  keypad(box, TRUE);
  wbkgdset(box, COLOR_PAIR(pair_for(kBoxForeground, kBoxBackground)) | ' ');
  werase(box);
  box_set(box, 0, 0);
  const int text_width = std::max(0, width - 2 * kBoxMargin - 2);
  const std::wstring title = L" " + wide(caption) + L" ";
  mvwaddnwstr(box, 0, std::max(1, (width - static_cast<int>(title.size())) / 2), title.c_str(),
              std::max(0, width - 2));
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) + kBoxFrameRows <= height; ++i) {
    mvwaddnwstr(box, static_cast<int>(i) + 1, kBoxMargin + 1, wide(lines[i]).c_str(),
                text_width);
  }
  mvwaddnstr(box, height - 2, std::max(1, (width - static_cast<int>(hint.size())) / 2),
             hint.c_str(), std::max(0, width - 2));
  curs_set(0);
  wrefresh(box);
}

void screen_hide_box() {
  if (g_screen.box == nullptr) return;
  delwin(g_screen.box);
  g_screen.box = nullptr;
  touchwin(stdscr);
  screen_redraw();
}

}  // namespace terminal
