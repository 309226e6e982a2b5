// The six lists that start-up creates.
#include "runtime/containers/runtime_lists.h"

#include <gtest/gtest.h>

namespace {

// Each list's record size, stride and lock presence are checked one by one, and then the counts:
// the mouse list holds one record and the others none.
TEST(runtime_lists, creates_six_lists_with_their_sizes_and_the_default_mouse) {
  ASSERT_TRUE(rt::runtime_lists_create());
  struct row {
    const char* name;
    rt::item_list* list;
    uint64_t record_size;
    bool locked;
  };
  const row rows[] = {
      {"mouse input", rt::mouse_input_list, 32, false},
      {"special handles", rt::special_handle_list, 16, false},
      {"network a", rt::network_list_a, 40, false},
      {"network b", rt::network_list_b, 40, false},
      {"hardware images", rt::hardware_image_list, 80, true},
      {"display records", rt::display_record_list, 112, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.list, nullptr);
    EXPECT_EQ(r.list->record_size, r.record_size);
    // Stride is record size plus 8, so the 32-byte mouse records sit 40 apart and the 112-byte
    // display records 120 apart.
    EXPECT_EQ(r.list->stride, static_cast<int64_t>(r.record_size) + 8);
    // Of the six, only the hardware image list gets add and free locks.
    EXPECT_EQ(r.list->add_lock != nullptr, r.locked);
    EXPECT_EQ(r.list->free_lock != nullptr, r.locked);
  }
  EXPECT_NE(rt::network_list_a, rt::network_list_b);
  EXPECT_EQ(rt::mouse_input_list->count.load(), 1);
  void* mouse = rt::list_get(rt::mouse_input_list, rt::kDefaultMouseIndex);
  ASSERT_NE(mouse, nullptr);
  // The record fetched at kDefaultMouseIndex must map back to that same index.
  EXPECT_EQ(rt::list_index_of(rt::mouse_input_list, mouse), rt::kDefaultMouseIndex);
  for (const row& r : rows) {
    if (r.list != rt::mouse_input_list) {
      EXPECT_EQ(r.list->count.load(), 0) << r.name;
    }
  }
}

TEST(runtime_lists, creating_again_starts_from_empty_lists) {
  ASSERT_TRUE(rt::runtime_lists_create());
  // On an empty list the first add returns 1; the mouse list already holds the default, so its add
  // returns 2.
  ASSERT_EQ(rt::list_add(rt::hardware_image_list), 1);
  ASSERT_EQ(rt::list_add(rt::mouse_input_list), 2);

  ASSERT_TRUE(rt::runtime_lists_create());
  EXPECT_EQ(rt::hardware_image_list->count.load(), 0);
  // After re-creation, index 1 no longer resolves to a record.
  EXPECT_EQ(rt::list_get(rt::hardware_image_list, 1), nullptr);
  EXPECT_EQ(rt::mouse_input_list->count.load(), 1);
  // Index 2 is handed out again, so the earlier added record is gone.
  EXPECT_EQ(rt::list_add(rt::mouse_input_list), 2);
}

}  // namespace
