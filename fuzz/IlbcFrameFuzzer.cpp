// libFuzzer target for the iLBC frame decoder. Input: one byte of settings
// (bit 0: 30 ms frames, bit 1: enhancer), then chunks of one control byte
// (bit 0: the frame is lost) and one frame. Every decoded sample must be a
// finite number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/ilbc/IlbcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, (data[0] & 1) ? 30 : 20, (data[0] & 2) ? 1 : 0);
  size_t chunk = 1 + static_cast<size_t>(decoder.bytesPerFrame);
  float block[ilbc::kMaxBlockLength];
  for (size_t at = 1; at + chunk <= size; at += chunk) {
    bool lost = data[at] & 1;
    iLBC_decode(block, data + at + 1, &decoder, lost ? 0 : 1);
    for (int i = 0; i < decoder.blockLength; ++i) {
      if (!std::isfinite(block[i])) std::abort();
    }
  }
  return 0;
}
