// The six record lists that start-up creates for the runtime's own features.
#pragma once

#include <cstdint>

#include "runtime/containers/item_list.h"

namespace rt {

constexpr uint64_t kMouseInputRecordSize = 32;
constexpr uint64_t kSpecialHandleRecordSize = 16;
constexpr uint64_t kNetworkRecordSize = 40;
constexpr uint64_t kHardwareImageRecordSize = 80;
constexpr uint64_t kDisplayRecordSize = 112;

constexpr int64_t kDefaultMouseIndex = 1;  // the default mouse, added by runtime_lists_create

// Set by the front end's thread in start-up, before the other threads exist; later only read as
// pointers. Only hardware_image_list is locked and may be changed from several threads.
extern item_list* mouse_input_list;     // mouse input state; item 1 is the default mouse
extern item_list* special_handle_list;  // records behind negative file numbers
extern item_list* network_list_a;       // records of the network feature
extern item_list* network_list_b;       // records of the network feature
extern item_list* hardware_image_list;  // hardware images (add_lock and free_lock)
extern item_list* display_record_list;  // display-side records that refer to hardware images

// Creates the six lists (deleting any made by an earlier call, for tests) and adds the
// default mouse as item 1 of mouse_input_list. False when a list, a lock or the default mouse
// could not be had; every list that could be made is still installed, the others are null.
// the front end's thread, before any other thread uses the lists.
bool runtime_lists_create();

}  // namespace rt
