#include "media/video/AnnexB.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// NAL units below are a start code, a header byte and a byte or two; in a
// slice, a first byte with its top bit set means first_mb_in_slice 0.
std::vector<uint8_t> Stream(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> stream;
  for (const std::vector<uint8_t>& unit : units) stream.insert(stream.end(), unit.begin(), unit.end());
  return stream;
}

const std::vector<uint8_t> kSps = {0, 0, 0, 1, 0x67, 0x42, 0x1e};
const std::vector<uint8_t> kPps = {0, 0, 1, 0x68, 0xce};
const std::vector<uint8_t> kIdrFirst = {0, 0, 0, 1, 0x65, 0x88, 0x84};
const std::vector<uint8_t> kIdrLater = {0, 0, 0, 1, 0x65, 0x40, 0x84};  // first_mb_in_slice 1
const std::vector<uint8_t> kSliceFirst = {0, 0, 1, 0x41, 0x9a, 0x02};
const std::vector<uint8_t> kSliceLater = {0, 0, 1, 0x41, 0x20, 0x02};
const std::vector<uint8_t> kDelimiter = {0, 0, 0, 1, 0x09, 0xf0};

TEST(AnnexB, NalUnitsExcludeTheirStartCodes) {
  const std::vector<uint8_t> stream = Stream({{0xff, 0xfe}, kSps, kPps, kIdrFirst});
  const std::vector<ByteRange> units = SplitNalUnits(stream.data(), stream.size());
  ASSERT_EQ(3u, units.size());
  EXPECT_EQ(6u, units[0].offset);
  EXPECT_EQ(3u, units[0].size);
  EXPECT_EQ(0x68, stream[units[1].offset]);
  EXPECT_EQ(2u, units[1].size);
  EXPECT_EQ(3u, units[2].size);
  EXPECT_EQ(stream.size(), units[2].offset + units[2].size);
}

TEST(AnnexB, AccessUnitsStartAtParameterSetsOrAFirstSlice) {
  const std::vector<uint8_t> stream = Stream({kSps, kPps, kIdrFirst, kIdrLater,  // 1
                                              kSliceFirst, kSliceLater,          // 2
                                              kSliceFirst,                       // 3
                                              kDelimiter, kSliceFirst,           // 4
                                              kSps, kPps, kIdrFirst});           // 5
  const std::vector<ByteRange> units = SplitAccessUnits(stream.data(), stream.size());
  const size_t expectedSizes[] = {
      kSps.size() + kPps.size() + kIdrFirst.size() + kIdrLater.size(), kSliceFirst.size() + kSliceLater.size(),
      kSliceFirst.size(), kDelimiter.size() + kSliceFirst.size(), kSps.size() + kPps.size() + kIdrFirst.size()};
  ASSERT_EQ(5u, units.size());
  size_t offset = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(offset, units[i].offset) << i;
    EXPECT_EQ(expectedSizes[i], units[i].size) << i;
    offset += units[i].size;
  }
}

TEST(AnnexB, StreamsWithoutStartCodesHaveNoUnits) {
  const std::vector<uint8_t> cases[] = {{}, {0, 0}, {0, 0, 2, 0x65}, {1, 2, 3, 4, 5}};
  for (const auto& stream : cases) {
    EXPECT_TRUE(SplitNalUnits(stream.data(), stream.size()).empty());
    EXPECT_TRUE(SplitAccessUnits(stream.data(), stream.size()).empty());
  }
  // A start code at the very end: one empty unit, no crash.
  const std::vector<uint8_t> trailing = {0x12, 0, 0, 1};
  const std::vector<ByteRange> units = SplitNalUnits(trailing.data(), trailing.size());
  ASSERT_EQ(1u, units.size());
  EXPECT_EQ(0u, units[0].size);
}

}  // namespace
