#include "media/video/AnnexB.h"

namespace {

enum NalType : uint8_t {
  kNonIdrSlice = 1,
  kIdrSlice = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
  kAccessUnitDelimiter = 9,
};

// A NAL unit with where its start code begins.
struct Unit {
  size_t startCode;
  ByteRange payload;
};

std::vector<Unit> FindUnits(const uint8_t* data, size_t size) {
  std::vector<Unit> units;
  for (size_t i = 0; i + 3 <= size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const size_t startCode = i > 0 && data[i - 1] == 0 ? i - 1 : i;
    if (!units.empty()) units.back().payload.size = startCode - units.back().payload.offset;
    units.push_back(Unit{startCode, ByteRange{i + 3, size - (i + 3)}});
    i += 2;
  }
  return units;
}

bool IsSlice(uint8_t type) { return type >= kNonIdrSlice && type <= kIdrSlice; }

bool StartsAccessUnit(const uint8_t* payload, size_t size) {
  if (size == 0) return false;
  const uint8_t type = payload[0] & 0x1f;
  if (type == kAccessUnitDelimiter || type == kSei || type == kSps || type == kPps) return true;
  // first_mb_in_slice is ue(v) right after the NAL header: 0 is the single bit 1.
  return IsSlice(type) && size >= 2 && (payload[1] & 0x80) != 0;
}

}  // namespace

std::vector<ByteRange> SplitNalUnits(const uint8_t* data, size_t size) {
  std::vector<ByteRange> nalUnits;
  for (const Unit& unit : FindUnits(data, size)) nalUnits.push_back(unit.payload);
  return nalUnits;
}

std::vector<ByteRange> SplitAccessUnits(const uint8_t* data, size_t size) {
  std::vector<ByteRange> accessUnits;
  bool currentHasSlice = false;
  for (const Unit& unit : FindUnits(data, size)) {
    const uint8_t* payload = data + unit.payload.offset;
    if (accessUnits.empty() || (currentHasSlice && StartsAccessUnit(payload, unit.payload.size))) {
      if (!accessUnits.empty()) accessUnits.back().size = unit.startCode - accessUnits.back().offset;
      accessUnits.push_back(ByteRange{unit.startCode, size - unit.startCode});
      currentHasSlice = false;
    }
    if (unit.payload.size > 0 && IsSlice(payload[0] & 0x1f)) currentHasSlice = true;
  }
  return accessUnits;
}
