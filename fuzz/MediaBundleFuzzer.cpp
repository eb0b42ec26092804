// libFuzzer target for the media intake. Input: one datatype byte, then the
// payload of a MEDIA_PACKET; a datatype byte with its top bit set gives the
// end of a message of the datatype below it, as the reassembler hands on one
// whose beginning was lost (no datatype on the wire reaches 128). The message goes through SplitMediaBundle and
// every unit it yields through its chunk reader; every audio unit then goes
// through a stream unit, which decodes it. Every buffer is freed, so
// AddressSanitizer sees any read past a unit and LeakSanitizer any buffer that
// a path forgot.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>

#include "agent/bundles/MediaBundles.h"
#include "media/audio/AudioStreamUnit.h"

namespace {

// A stream unit that plays whatever it holds, one packet a pass, so that
// every packet reaches the decoder without waiting for a cushion.
class DrainingStreamUnit : public AudioStreamUnit {
 public:
  DrainingStreamUnit() : AudioStreamUnit(1, 1, 0, std::make_shared<LogPathHolder>()) { Start(0); }
  int ReadyCount() override { return AudioStreamUnitBase::ReadyCount(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  job_unit_context job;
  job.message_code = kMediaPacketCode;
  constexpr uint8_t kTailBit = 0x80;
  job.datatype = static_cast<uint8_t>(data[0] & ~kTailBit);
  job.tail_offset = (data[0] & kTailBit) != 0 ? 1306 : 0;
  job.group_timestamp = 60000;
  job.length = static_cast<uint32_t>(size - 1);
  // An exact-size copy: a read past the payload lands outside the block.
  job.data_buffer = static_cast<uint8_t*>(std::malloc(size - 1 > 0 ? size - 1 : 1));
  if (size > 1) std::memcpy(job.data_buffer, data + 1, size - 1);

  std::list<job_unit_context> video;
  std::list<job_unit_context> audio;
  SplitMediaBundle(job, video, audio);
  if (job.data_buffer != nullptr) std::abort();
  DrainingStreamUnit stream;
  for (job_unit_context& unit : audio) {
    AudioChunkHeader header;
    if (ReadAudioChunkHeader(unit.datatype, unit.data_buffer, unit.length, header)) {
      // Touch the last byte the header says is there.
      volatile uint8_t last = unit.data_buffer[header.headerLength + header.payloadLength - 1];
      (void)last;
    }
    stream.AddPacket(unit, 0);
  }
  while (stream.QueuedPackets() > 0) stream.Process(AudioStreamUnitBase::kSilencePacketsAfterLoss, 0);
  for (job_unit_context& unit : video) {
    VideoChunkHeader header;
    if (ReadVideoChunkHeader(unit.data_buffer, unit.length, header) && header.payloadLength > 0) {
      volatile uint8_t last = unit.data_buffer[header.payloadOffset + header.payloadLength - 1];
      (void)last;
    }
    std::free(unit.data_buffer);
  }
  return 0;
}
