// The runtime's six record lists and their creation at start-up.
#include "runtime/containers/runtime_lists.h"

namespace rt {

item_list* mouse_input_list = nullptr;
item_list* special_handle_list = nullptr;
item_list* network_list_a = nullptr;
item_list* network_list_b = nullptr;
item_list* hardware_image_list = nullptr;
item_list* display_record_list = nullptr;

namespace {

item_list* replace(item_list*& slot, item_list* fresh) {
  list_delete(slot);
  slot = fresh;
  return fresh;
}

}  // namespace

bool runtime_lists_create() {
  bool complete = true;
  complete &= replace(mouse_input_list, list_new(kMouseInputRecordSize)) != nullptr;
  complete &= replace(special_handle_list, list_new(kSpecialHandleRecordSize)) != nullptr;
  complete &= replace(network_list_a, list_new(kNetworkRecordSize)) != nullptr;
  complete &= replace(network_list_b, list_new(kNetworkRecordSize)) != nullptr;
  complete &=
      replace(hardware_image_list, list_new_locked(kHardwareImageRecordSize)) != nullptr;
  complete &= replace(display_record_list, list_new(kDisplayRecordSize)) != nullptr;
  // The default mouse's record stays zero-filled. Its ring of 65,536 twelve-byte events feeds
  // only mouse input, which this runtime does not provide, so the ring is not kept.
  if (mouse_input_list) complete &= list_add(mouse_input_list) == kDefaultMouseIndex;
  return complete;
}

}  // namespace rt
