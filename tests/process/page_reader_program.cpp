// The smallest front end: its loop only reads the page, as a person at the screen would, and
// types an answer when the row the cursor stands on ends with a question mark, then a key
// when the closing prompt shows. It fills in nothing but the loop of rt::front_end, to show
// that a front end needs nothing else to run the tool to its end.
//
// Usage: xy_page_reader ANSWER... The answers are typed in order, each followed by Enter;
// the process ends with the tool's own exit status.
#include <string>
#include <vector>

#include "display/code_page_437.h"
#include "platform/platform.h"
#include "runtime/frame/program_end.h"
#include "runtime/frame/startup.h"
#include "runtime/front_end.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/screen/pages.h"
#include "runtime/screen/screen_image.h"
#include "tool/main_routine.h"

namespace {

std::vector<std::string> g_answers;

void type(const std::string& keys) {
  for (const char c : keys + "\r") {
    while (rt::key_ring_room() == 0) platform::os().sleep_ms(1);
    rt::key_down_event(static_cast<unsigned char>(c));
    rt::key_up_event(static_cast<unsigned char>(c));
  }
}

int read_the_page(int, char**) {
  size_t next = 0;
  int answered_row = 0;
  for (;; platform::os().sleep_ms(10)) {
    const rt::screen_image* page = rt::visible_page_record();
    if (page == nullptr) continue;
    const int row = rt::cursor_read(*page).row;
    const std::string text = display::row_text(*page, row);
    if (text == rt::kClosingPrompt) {
      type("");
    } else if (row != answered_row && text.ends_with("?") && next < g_answers.size()) {
      type(g_answers[next++]);
      answered_row = row;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_answers.assign(argv + 1, argv + argc);
  static constexpr rt::front_end kPageReader{.loop = read_the_page};
  rt::install_front_end(kPageReader);
  rt::program_entry = rt::main_routine;
  return rt::process_entry(argc, argv);
}
