#include "media/ilbc/FrameBitstream.h"

#include <algorithm>

namespace ilbc {
namespace {

constexpr int kClasses = 3;

// How many bits of one index each class carries; the more significant bits go
// to the lower class.
struct FieldBits {
  uint8_t perClass[kClasses];
};

struct BitAllocation {
  FieldBits lsf[kMaxLsfSets * kLsfSplits];
  FieldBits start;
  FieldBits stateFirst;
  FieldBits scale;
  FieldBits stateSample;
  FieldBits shortCb[kCodebookStages];
  FieldBits shortGain[kCodebookStages];
  FieldBits cb[kMaxCodebookSubblocks][kCodebookStages];
  FieldBits gain[kMaxCodebookSubblocks][kCodebookStages];
};

constexpr BitAllocation kBits20Ms{
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {2, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{6, 0, 1}, {0, 0, 7}, {0, 0, 7}},
    {{2, 0, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{7, 0, 1}, {0, 0, 7}, {0, 0, 7}}, {{0, 0, 8}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 1, 2}, {0, 0, 3}}, {{1, 1, 3}, {0, 2, 2}, {0, 0, 3}}},
};

constexpr BitAllocation kBits30Ms{
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
    {3, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{4, 2, 1}, {0, 0, 7}, {0, 0, 7}},
    {{1, 1, 3}, {1, 1, 2}, {0, 0, 3}},
    {{{6, 1, 1}, {0, 0, 7}, {0, 0, 7}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 2, 1}, {0, 0, 3}},
     {{0, 2, 3}, {0, 2, 2}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}}},
};

const BitAllocation& AllocationFor(const FrameMode& mode) { return mode.frameMs == 20 ? kBits20Ms : kBits30Ms; }

// Calls visit(index, bits) for every index of the frame in bitstream order.
template <typename Parameters, typename Visit>
void ForEachField(Parameters& p, const FrameMode& mode, Visit visit) {
  const BitAllocation& bits = AllocationFor(mode);
  for (int i = 0; i < mode.lsfSets * kLsfSplits; ++i) visit(p.lsfIndices[i], bits.lsf[i]);
  visit(p.startSubblock, bits.start);
  visit(p.stateFirst, bits.stateFirst);
  visit(p.scaleIndex, bits.scale);
  for (int i = 0; i < mode.stateShortLength; ++i) visit(p.stateIndices[i], bits.stateSample);
  for (int k = 0; k < kCodebookStages; ++k) visit(p.shortCbIndices[k], bits.shortCb[k]);
  for (int k = 0; k < kCodebookStages; ++k) visit(p.shortGainIndices[k], bits.shortGain[k]);
  for (int s = 0; s < mode.codebookSubblocks; ++s)
    for (int k = 0; k < kCodebookStages; ++k) visit(p.cbIndices[s][k], bits.cb[s][k]);
  for (int s = 0; s < mode.codebookSubblocks; ++s)
    for (int k = 0; k < kCodebookStages; ++k) visit(p.gainIndices[s][k], bits.gain[s][k]);
}

class BitReader {
 public:
  BitReader(const uint8_t* bytes, int size) : bytes_(bytes), size_(size) {}
  int Read(int count) {
    int value = 0;
    while (count > 0) {
      int byte = position_ / 8;
      int offset = position_ % 8;
      int take = std::min(count, 8 - offset);
      int bits = byte < size_ ? (bytes_[byte] >> (8 - offset - take)) & ((1 << take) - 1) : 0;
      value = (value << take) | bits;
      position_ += take;
      count -= take;
    }
    return value;
  }

 private:
  const uint8_t* bytes_;
  int size_;
  int position_ = 0;
};

class BitWriter {
 public:
  BitWriter(uint8_t* bytes, int size) : bytes_(bytes), size_(size) {
    for (int i = 0; i < size_; ++i) bytes_[i] = 0;
  }
  void Write(int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      int byte = position_ / 8;
      if (byte < size_ && ((value >> i) & 1)) bytes_[byte] |= static_cast<uint8_t>(0x80 >> (position_ % 8));
      ++position_;
    }
  }

 private:
  uint8_t* bytes_;
  int size_;
  int position_ = 0;
};

// Stages 2 and 3 of the first 40-sample sub-block search only 128 of the 256
// codebook vectors: the first 44 plain and 20 augmented vectors of each half.
// The bitstream numbers them 0-127.
int CompactIndexOfFirstSubblock(int index) {
  if (index >= 108 && index < 172) return index - 64;
  if (index >= 236) return index - 128;
  return index;
}

int FullIndexOfFirstSubblock(int index) {
  if (index >= 44 && index < 108) return index + 64;
  if (index >= 108 && index < 128) return index + 128;
  return index;
}

}  // namespace

FrameParameters UnpackFrame(const uint8_t* bytes, const FrameMode& mode) {
  FrameParameters p;
  BitReader reader(bytes, mode.bytesPerFrame);
  for (int c = 0; c < kClasses; ++c) {
    ForEachField(p, mode, [&](int& value, const FieldBits& bits) {
      int count = bits.perClass[c];
      value = (value << count) | reader.Read(count);
    });
  }
  p.emptyFrame = reader.Read(1);
  for (int k = 1; k < kCodebookStages; ++k) p.cbIndices[0][k] = FullIndexOfFirstSubblock(p.cbIndices[0][k]);
  return p;
}

void PackFrame(const FrameParameters& parameters, const FrameMode& mode, uint8_t* bytes) {
  FrameParameters p = parameters;
  for (int k = 1; k < kCodebookStages; ++k) p.cbIndices[0][k] = CompactIndexOfFirstSubblock(p.cbIndices[0][k]);
  BitWriter writer(bytes, mode.bytesPerFrame);
  for (int c = 0; c < kClasses; ++c) {
    ForEachField(p, mode, [&](int& value, const FieldBits& bits) {
      int lowerBits = 0;
      for (int later = c + 1; later < kClasses; ++later) lowerBits += bits.perClass[later];
      writer.Write(value >> lowerBits, bits.perClass[c]);
    });
  }
  writer.Write(p.emptyFrame, 1);
}

bool IsDecodable(const FrameParameters& parameters, const FrameMode& mode) {
  return parameters.emptyFrame == 0 && parameters.startSubblock >= 1 && parameters.startSubblock <= mode.subblocks - 1;
}

}  // namespace ilbc
