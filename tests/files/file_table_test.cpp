// The file table and the slot operations: number map, slot reuse, creation kinds, device
// names, short reads and the platform-error mappings.
#include "tests/files/files_test_util.h"

namespace xytest {
namespace {

using platform::call;

// Opens slots directly, without a file number, and returns the slot index or slot_open's negative
// code.
class FileTableTest : public FilesTest {
 protected:
  int64_t open_slot(const std::string& path, uint32_t access, int kind, uint32_t sharing = 0) {
    rt::rt_string name = view(path);
    return rt::slot_open(&name, access, sharing, kind);
  }
};

// Numbers below 1 or above kMaxFileNumber give -2 and leave the map alone. A valid number grows
// the map to that number plus one entries, with index 0 unused and each entry -1 while unbound;
// its state is 0 while unbound and 1 once bound.
TEST_F(FileTableTest, NumberMapGrowsOnDemandAndRefusesNumbersBelowOne) {
  EXPECT_EQ(rt::file_number_state(0), -2);
  EXPECT_EQ(rt::file_number_state(-3), -2);
  EXPECT_EQ(rt::file_number_state(rt::kMaxFileNumber + 1), -2);
  EXPECT_TRUE(rt::file_table.number_map.empty());

  EXPECT_EQ(rt::file_number_state(40), 0);
  ASSERT_EQ(rt::file_table.number_map.size(), 41u);
  for (size_t n = 1; n <= 40; ++n) EXPECT_EQ(rt::file_table.number_map[n], -1) << n;

  dir_.write("a.csv", "x");
  int64_t slot = open_slot(dir_.at("a.csv"), rt::kAccessRead, rt::kOpenExistingKind);
  ASSERT_GE(slot, 0);
  // Binding is kept both ways, in the map and in the slot's file_number, which makes 2 the lowest
  // free number.
  rt::file_number_bind(1, static_cast<int32_t>(slot));
  EXPECT_EQ(rt::file_number_state(1), 1);
  EXPECT_EQ(rt::slot_ref(static_cast<int32_t>(slot)).file_number, 1);
  EXPECT_EQ(rt::file_number_lowest_free(), 2);

  // Closing returns 0 and unbinds number 1; closing the released slot again gives -2.
  EXPECT_EQ(rt::slot_close(static_cast<int32_t>(slot)), 0);
  EXPECT_EQ(rt::file_number_state(1), 0) << "closing unbinds the number";
  EXPECT_EQ(rt::file_number_lowest_free(), 1);
  EXPECT_EQ(rt::slot_close(static_cast<int32_t>(slot)), -2) << "a released slot is not valid";
}

// A closed slot goes to the free list and is reused before the table grows. Serial numbers come
// from one counter across all opens, so the reused slot 0 gets a serial above slot 1's.
TEST_F(FileTableTest, ReleasedSlotIsReusedWithANewSerialNumber) {
  dir_.write("a.csv", "x");
  int64_t first = open_slot(dir_.at("a.csv"), rt::kAccessRead, rt::kOpenExistingKind);
  int64_t second = open_slot(dir_.at("a.csv"), rt::kAccessRead, rt::kOpenExistingKind);
  ASSERT_EQ(first, 0);
  ASSERT_EQ(second, 1);
  int64_t old_serial = rt::slot_ref(0).serial_number;
  rt::slot_close(0);

  int64_t again = open_slot(dir_.at("a.csv"), rt::kAccessRead, rt::kOpenExistingKind);
  EXPECT_EQ(again, 0);
  EXPECT_GT(rt::slot_ref(0).serial_number, rt::slot_ref(1).serial_number);
  EXPECT_NE(rt::slot_ref(0).serial_number, old_serial);
  EXPECT_EQ(rt::file_table.slots.size(), 2u);

  // A failed open leaves no slot behind: the next open still gets index 2.
  EXPECT_EQ(open_slot(dir_.at("missing.csv"), rt::kAccessRead, rt::kOpenExistingKind), -5);
  EXPECT_EQ(open_slot(dir_.at("a.csv"), rt::kAccessRead, rt::kOpenExistingKind), 2);
}

// Reading 10 bytes at offset 6 of a 10-byte file copies "6789", fills the other 6 bytes with zeros
// and returns -10, minus the count asked. slot_last_read_count keeps the 4 bytes really read, and
// position, at_end and past_size all show the end.
TEST_F(FileTableTest, ShortReadZeroFillsTheRestAndSetsAtEnd) {
  dir_.write("ten.bin", "0123456789");
  auto slot = static_cast<int32_t>(open_slot(dir_.at("ten.bin"), rt::kAccessRead, 0));
  ASSERT_GE(slot, 0);

  char buf[10];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(rt::slot_read(slot, 6, buf, 10), -10);
  EXPECT_EQ(std::string(buf, 10), std::string("6789") + std::string(6, '\0'));
  EXPECT_EQ(rt::slot_last_read_count(), 4);
  EXPECT_EQ(rt::slot_at_end(slot), 1);
  EXPECT_EQ(rt::slot_position(slot), 10);
  EXPECT_EQ(rt::slot_past_size(slot), 1);

  EXPECT_EQ(rt::slot_read(slot, 0, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(rt::slot_at_end(slot), 0) << "a full read clears at_end";
  EXPECT_EQ(rt::slot_position(slot), 3);
  EXPECT_EQ(rt::slot_past_size(slot), 0);

  // A negative count or seek gives -4, a write without write access gives -3, and an index with no
  // slot gives -2.
  EXPECT_EQ(rt::slot_read(slot, -1, buf, -1), -4);
  EXPECT_EQ(rt::slot_seek(slot, -1), -4);
  EXPECT_EQ(rt::slot_write(slot, -1, "a", 1), -3) << "opened for reading only";
  EXPECT_EQ(rt::slot_read(slot + 5, -1, buf, 1), -2);
}

// A file with contents is opened, found non-empty, then reopened to truncate it, which makes two
// create_file calls. An empty file keeps its first handle, and a missing one is created empty.
TEST_F(FileTableTest, CreationKindTwoEmptiesOnlyNonEmptyFiles) {
  dir_.write("full.csv", "old contents");
  dir_.write("empty.csv", "");
  auto slot = static_cast<int32_t>(
      open_slot(dir_.at("full.csv"), rt::kAccessWrite, rt::kOpenCreateEmpty));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(rt::slot_size(slot), 0);
  EXPECT_EQ(dir_.read("full.csv"), "");
  EXPECT_EQ(backend().count(call::create_file), 2) << "opened, then reopened to truncate";

  backend().forget_calls();
  ASSERT_GE(open_slot(dir_.at("empty.csv"), rt::kAccessWrite, rt::kOpenCreateEmpty), 0);
  EXPECT_EQ(backend().count(call::create_file), 1);
  EXPECT_EQ(backend().count(call::close_handle), 0);

  ASSERT_GE(open_slot(dir_.at("new.csv"), rt::kAccessWrite, rt::kOpenCreateEmpty), 0);
  EXPECT_EQ(dir_.read("new.csv"), "");
}

TEST_F(FileTableTest, CreationKindThreeFallsBackToReadOnlyThenWriteOnly) {
  dir_.write("a.csv", "x");
  // Only the first create_file fails. The retry with read access alone succeeds, so the slot is
  // readable and not writable.
  backend().fail(call::create_file, 1, platform::kErrorAccessDenied);
  auto slot = static_cast<int32_t>(
      open_slot(dir_.at("a.csv"), rt::kAccessRead | rt::kAccessWrite, rt::kOpenCreateFallback));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(rt::slot_ref(slot).readable, 1);
  EXPECT_EQ(rt::slot_ref(slot).writable, 0);

  // When every attempt fails: read and write, then read only, then write only, then -7.
  backend().fail(call::create_file, 1, platform::kErrorSharingViolation, true);
  EXPECT_EQ(open_slot(dir_.at("a.csv"), rt::kAccessRead | rt::kAccessWrite,
                      rt::kOpenCreateFallback),
            -7);
  std::vector<std::string> tried;
  for (const auto& c : backend().calls()) {
    // Each detail is cut to start at access=. The last three are compared because the earlier open
    // also recorded calls.
    if (c.kind == call::create_file) tried.push_back(c.detail.substr(c.detail.find("access=")));
  }
  ASSERT_GE(tried.size(), 3u);
  // In Win32 terms the masks are read and write, read, then write; sharing and disposition are the
  // same in each attempt.
  EXPECT_EQ(std::vector<std::string>(tried.end() - 3, tried.end()),
            (std::vector<std::string>{"access=0xc0000000 share=3 disposition=4",
                                      "access=0x80000000 share=3 disposition=4",
                                      "access=0x40000000 share=3 disposition=4"}));
}

// Share 3 allows both. kDenyRead clears the 1 bit and kDenyWrite the 2 bit. Each open makes
// exactly one create_file call, whose detail is checked.
TEST_F(FileTableTest, SharingBitsRemoveTheMatchingShareFlags) {
  dir_.write("a.csv", "x");
  const struct {
    uint32_t deny;
    const char* share;
  } rows[] = {{0, "share=3"}, {rt::kDenyRead, "share=2"}, {rt::kDenyWrite, "share=1"},
              {rt::kDenyRead | rt::kDenyWrite, "share=0"}};
  for (const auto& row : rows) {
    backend().forget_calls();
    int64_t slot = open_slot(dir_.at("a.csv"), rt::kAccessRead, 0, row.deny);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(backend().calls().size(), 1u);
    EXPECT_NE(backend().calls()[0].detail.find(row.share), std::string::npos) << row.deny;
    rt::slot_close(static_cast<int32_t>(slot));
  }
}

// Device names: "SCRN:" is the screen; "COM<n>:" a serial port, which this system cannot open;
// anything else starting with COM is a file.
TEST_F(FileTableTest, DeviceNamesAreRecognisedByTheirForm) {
  // The names are relative, so the ordinary files are created in the temp folder.
  cwd_override cwd(dir_.path());
  const struct {
    const char* name;
    int64_t result;  // 0: an ordinary file was opened
  } rows[] = {
      {"COMPANY.CSV", 0}, {"COM1", 0},  {"COM1.txt", 0}, {"com12.csv", 0},
      {"COM1:", -8},      {"com2:9600,N,8,1", -8},        {"COM255:", -8},
      {"COM:", -11},      {"COM0:", -11},                 {"COM256:", -11},
  };
  // Only COM, a port number and a colon form a serial name. Ports 1 to 255 give -8 whatever
  // follows the colon; an empty, zero or larger port gives -11. Every other COM name is a file.
  for (const auto& row : rows) {
    int64_t r = open_slot(row.name, rt::kAccessWrite, rt::kOpenOrCreate);
#ifdef _WIN32
    // Windows itself keeps COM1 to COM9, with or without an extension, for its serial ports:
    // the name reaches the system, which opens the device or refuses (as an ordinary user
    // under Wine), but it is never taken for a serial-port name here.
    const std::string name = row.name;
    // On Windows these two names must not be taken for serial names; any slot they opened is
    // closed.
    if (name == "COM1" || name == "COM1.txt") {
      EXPECT_NE(r, rt::kSlotDeviceUnavailable) << row.name;
      EXPECT_NE(r, rt::kSlotBadSerialName) << row.name;
      if (r >= 0) rt::slot_close(static_cast<int32_t>(r));
      continue;
    }
#endif
    if (row.result == 0) {
      ASSERT_GE(r, 0) << row.name;
      EXPECT_EQ(rt::slot_ref(static_cast<int32_t>(r)).screen_device, 0) << row.name;
      rt::slot_close(static_cast<int32_t>(r));
    } else {
      EXPECT_EQ(r, row.result) << row.name;
    }
  }
  EXPECT_EQ(rt::file_table.free_slots.size(), rt::file_table.slots.size())
      << "every refused device name released its slot";

  backend().forget_calls();
  // A name starting with SCRN:, in either case, opens a screen slot without any create_file or
  // close_handle call. It has no size (-4) and is invalid once closed.
  for (const char* name : {"SCRN:", "scrn:anything"}) {
    auto slot = static_cast<int32_t>(open_slot(name, rt::kAccessWrite, rt::kOpenOrCreate));
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(rt::slot_ref(slot).screen_device, 1);
    EXPECT_EQ(rt::file_slot_valid(slot), 1);
    EXPECT_EQ(rt::slot_size(slot), -4);
    EXPECT_EQ(rt::slot_close(slot), 0);
    EXPECT_EQ(rt::file_slot_valid(slot), 0);
  }
  EXPECT_EQ(backend().count(call::create_file), 0);
  EXPECT_EQ(backend().count(call::close_handle), 0);
}

// Each row fails the next create_file. Not-found, invalid name and invalid parameter give -5; a
// missing path gives -6; access, write-protect, lock and sharing errors give -7; drive and
// not-ready errors give -8; too many files and faults give -9.
TEST_F(FileTableTest, OpenFailuresMapEveryPlatformError) {
  dir_.write("a.csv", "x");
  const struct {
    uint32_t error;
    int64_t code;
  } rows[] = {
      {platform::kErrorFileNotFound, -5},     {platform::kErrorPathNotFound, -6},
      {platform::kErrorTooManyOpenFiles, -9}, {platform::kErrorWriteFault, -9},
      {platform::kErrorReadFault, -9},        {platform::kErrorAccessDenied, -7},
      {platform::kErrorWriteProtect, -7},     {platform::kErrorLockViolation, -7},
      {platform::kErrorSharingViolation, -7}, {platform::kErrorInvalidDrive, -8},
      {platform::kErrorNotReady, -8},         {platform::kErrorInvalidName, -5},
      {platform::kErrorInvalidParameter, -5},
  };
  for (const auto& row : rows) {
    backend().fail(call::create_file, 1, row.error);
    EXPECT_EQ(open_slot(dir_.at("a.csv"), rt::kAccessRead, 0), row.code) << row.error;
  }
  // A failing truncating reopen is mapped the same way, and leaves no slot.
  backend().fail(call::create_file, 2, platform::kErrorSharingViolation);
  EXPECT_EQ(open_slot(dir_.at("a.csv"), rt::kAccessWrite, rt::kOpenCreateEmpty), -7);
  EXPECT_EQ(rt::file_table.free_slots.size(), rt::file_table.slots.size());
}

// Transfers map access and lock errors to -7 and other errors to -9. A write-protect error gives
// -9 here and -7 on an open. Seek and size failures give -3.
TEST_F(FileTableTest, TransferFailuresMapEveryPlatformError) {
  dir_.write("a.csv", "abc");
  auto slot = static_cast<int32_t>(
      open_slot(dir_.at("a.csv"), rt::kAccessRead | rt::kAccessWrite, rt::kOpenOrCreate));
  ASSERT_GE(slot, 0);
  const struct {
    call kind;
    uint32_t error;
    int64_t code;
  } rows[] = {
      {call::read_file, platform::kErrorAccessDenied, -7},
      {call::read_file, platform::kErrorLockViolation, -7},
      {call::read_file, platform::kErrorReadFault, -9},
      {call::read_file, platform::kErrorInvalidHandle, -9},
      {call::write_file, platform::kErrorAccessDenied, -7},
      {call::write_file, platform::kErrorLockViolation, -7},
      {call::write_file, platform::kErrorDiskFull, -9},
      {call::write_file, platform::kErrorWriteProtect, -9},
      {call::set_file_pointer, platform::kErrorNegativeSeek, -3},
      {call::set_file_pointer, platform::kErrorInvalidHandle, -3},
      {call::get_file_size, platform::kErrorInvalidHandle, -3},
  };
  char byte = 'z';
  for (const auto& row : rows) {
    backend().fail(row.kind, 1, row.error);
    int64_t r = 0;
    switch (row.kind) {
      case call::read_file: r = rt::slot_read(slot, -1, &byte, 1); break;
      case call::write_file: r = rt::slot_write(slot, -1, &byte, 1); break;
      case call::set_file_pointer: r = rt::slot_seek(slot, 1); break;
      default: r = rt::slot_size(slot); break;
    }
    EXPECT_EQ(r, row.code) << static_cast<int>(row.kind) << " " << row.error;
    // Every failed call leaves the position at 0, so each row starts from the same place.
    EXPECT_EQ(rt::slot_position(slot), 0) << "a failed call moves nothing";
  }
  EXPECT_EQ(rt::slot_past_size(slot), 0);
  backend().fail(call::get_file_size, 1, platform::kErrorInvalidHandle);
  // With the size unreadable, past_size stays 0 at position 0 of the 3-byte file.
  EXPECT_EQ(rt::slot_past_size(slot), 0) << "an unknown size is not taken as the end";
}

// The negative slot codes become the error numbers the runtime raises; several codes share 75.
TEST_F(FileTableTest, IoErrorNumbers) {
  const std::pair<int64_t, int32_t> rows[] = {{-1, 75}, {-2, 258}, {-3, 54}, {-4, 5},  {-5, 75},
                                              {-7, 70}, {-9, 75},  {-10, 75}, {-11, 75}};
  for (auto [code, error] : rows) EXPECT_EQ(rt::io_error_number(code), error) << code;
}

}  // namespace
}  // namespace xytest
