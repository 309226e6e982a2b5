// The installed front end.
#include "runtime/front_end.h"

#include <atomic>

namespace rt {

namespace {

const front_end kNoFrontEnd{};

// Read by every runtime thread, replaced only between runs: a pointer swap keeps each
// reader's view whole.
std::atomic<const front_end*> g_front_end{&kNoFrontEnd};

}  // namespace

void install_front_end(const front_end& f) { g_front_end.store(&f); }

const front_end& current_front_end() { return *g_front_end.load(); }

}  // namespace rt
