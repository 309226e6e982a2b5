// The floor of the idle benchmark: a bare program that keeps only the wake-ups the runtime's
// design asks for while nothing changes (a 1 ms timer loop, the display loop's 15 ms and
// 1 ms sleeps, a redraw timer firing every 12 ms that then sleeps 4 ms) and does nothing
// else. It runs until it is killed.
#include <chrono>
#include <thread>

int main() {
  using std::chrono::milliseconds;
  using std::this_thread::sleep_for;
  std::thread timer_loop([] {
    for (;;) sleep_for(milliseconds(1));
  });
  std::thread display_loop([] {
    for (;;) {
      sleep_for(milliseconds(15));
      sleep_for(milliseconds(1));
    }
  });
  for (;;) {
    sleep_for(milliseconds(12));
    sleep_for(milliseconds(4));
  }
}
