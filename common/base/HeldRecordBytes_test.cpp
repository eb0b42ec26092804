#include "common/base/HeldRecordBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>

#include "testsupport/HeapInUse.h"

namespace {

job_unit_context Record(size_t length, const std::string& address, const std::string& text) {
  job_unit_context record;
  record.length = static_cast<uint32_t>(length);
  record.data_buffer = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
  record.Str = address;
  record.message_text = text;
  return record;
}

// What the heap really holds for records in a list stays within what they are
// counted at, and not far under it: an undercount lets a flood past its
// bound, an overcount refuses traffic that would fit. (A sanitizer build's
// heap counts the requests without the allocator's headers: the lower side
// of the range.)
TEST(HeldRecordBytes, CountsWhatAListOfRecordsHoldsOnTheHeap) {
  struct Case {
    const char* what;
    size_t length;
    std::string address;
    std::string text;
  };
  const Case cases[] = {
      {"header-only datagram", 0, "198.18.200.201", ""},
      {"media datagram", 1400, "10.77.0.2", ""},
      {"internal post with a long text", 40, "", std::string(300, 't')},
      {"address text beyond the string's own room", 0, "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", ""},
  };
  for (const Case& kind : cases) {
    constexpr int kRecords = 2000;
    std::list<job_unit_context> list;
    const size_t heapBefore = HeapBytesInUse();
    size_t counted = 0;
    for (int i = 0; i < kRecords; ++i) {
      list.push_back(Record(kind.length, kind.address, kind.text));
      counted += HeldRecordBytes(list.back());
    }
    const size_t held = HeapBytesInUse() - heapBefore;
    EXPECT_LE(held, counted) << kind.what;
    EXPECT_GE(held, counted * 6 / 10) << kind.what;
    for (job_unit_context& record : list) std::free(record.data_buffer);
  }
}

}  // namespace
