// libFuzzer target for the received video frame path. Input: records of a
// big-endian u32 length and one video frame packet (u16 width, u16 height,
// one H.264 access unit), fed in order to the receiver, as `video-codec
// receive` reads them. A picture must have the size its packet announced, in
// 24 bits and in the decoder's planes, which are read whole as the copy that
// goes to the window is made.
//
// One receiver serves every input, as one serves a sender for a whole call:
// opening a decoder costs far more than decoding a frame, and a decoder that
// carries the state of earlier streams into the next one meets what a long
// call gives it too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/video/FramePacketRecords.h"
#include "media/video/I420Picture.h"
#include "media/video/OrvikReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OrvikReceiver receiver([] { return int64_t{0}; });
  bool complete = true;
  const std::vector<ByteRange> records = SplitFramePacketRecords(data, size, &complete);
  for (const ByteRange& record : records) {
    const int bytes = receiver.DecodeFrame(data + record.offset, record.size);
    if (bytes <= 0) continue;
    if (static_cast<long>(bytes) != 3L * receiver.Width() * receiver.Height()) std::abort();
    const I420View& planes = receiver.DecodedPicture();
    if (planes.width != receiver.Width() || planes.height != receiver.Height()) std::abort();
    if (I420Picture::CopyOf(planes).Empty()) std::abort();
  }
  return 0;
}
