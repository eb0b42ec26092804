#include "media/audio/SpeechCodec.h"

#include <algorithm>

#include "media/ilbc/PcmSample.h"

namespace {

constexpr int kTwentyMsMode = 0;
constexpr int kThirtyMsMode = 1;
// Frames are encoded straight into their slot.
static_assert(ilbc::kMaxBytesPerFrame <= kAudioSlotFrameBytes, "an encoded frame must fit its slot");

}  // namespace

SpeechCodec::SpeechCodec(int mode)
    : mode_(mode),
      encoder20_(std::make_unique<iLBC_Enc_Inst_t>()),
      decoder20_(std::make_unique<iLBC_Dec_Inst_t>()),
      encoder30_(std::make_unique<iLBC_Enc_Inst_t>()),
      decoder30_(std::make_unique<iLBC_Dec_Inst_t>()) {
  initEncode(encoder20_.get(), ilbc::kMode20Ms.frameMs);
  initDecode(decoder20_.get(), ilbc::kMode20Ms.frameMs, 1);
  initEncode(encoder30_.get(), ilbc::kMode30Ms.frameMs);
  initDecode(decoder30_.get(), ilbc::kMode30Ms.frameMs, 1);
}

const ilbc::FrameMode* SpeechCodec::Mode() const {
  if (mode_ == kTwentyMsMode) return &ilbc::kMode20Ms;
  if (mode_ == kThirtyMsMode) return &ilbc::kMode30Ms;
  return nullptr;
}

iLBC_Enc_Inst_t* SpeechCodec::Encoder() const {
  if (mode_ == kTwentyMsMode) return encoder20_.get();
  if (mode_ == kThirtyMsMode) return encoder30_.get();
  return nullptr;
}

iLBC_Dec_Inst_t* SpeechCodec::Decoder() const {
  if (mode_ == kTwentyMsMode) return decoder20_.get();
  if (mode_ == kThirtyMsMode) return decoder30_.get();
  return nullptr;
}

int SpeechCodec::SamplesPerFrame() const { return Mode() ? Mode()->blockLength : 0; }

int SpeechCodec::BytesPerPcmFrame() const { return 2 * SamplesPerFrame(); }

int SpeechCodec::FrameMs() const { return Mode() ? Mode()->frameMs : 0; }

int SpeechCodec::EncodeFrame(iLBC_Enc_Inst_t& encoder, unsigned char* bytes, const int16_t* samples) {
  if (encoder.mode == nullptr || bytes == nullptr || samples == nullptr) return 0;
  float block[ilbc::kMaxBlockLength];
  std::copy(samples, samples + encoder.blockLength, block);
  iLBC_encode(bytes, block, &encoder);
  return encoder.bytesPerFrame;
}

int SpeechCodec::DecodeFrame(iLBC_Dec_Inst_t& decoder, int16_t* samples, const unsigned char* bytes, int decodeMode) {
  if (decoder.mode == nullptr || samples == nullptr) return 0;
  if (decodeMode != 0 && (decodeMode != 1 || bytes == nullptr)) return 0;
  float block[ilbc::kMaxBlockLength];
  iLBC_decode(block, bytes, &decoder, decodeMode);
  std::transform(block, block + decoder.blockLength, samples, ilbc::ToPcmSample);
  return decoder.blockLength;
}

int SpeechCodec::Decode(const unsigned char* bytes, int length, int16_t* samples, int decodeMode) {
  iLBC_Dec_Inst_t* decoder = Decoder();
  if (decoder == nullptr || length != decoder->bytesPerFrame) return 0;
  return DecodeFrame(*decoder, samples, bytes, decodeMode);
}

bool SpeechCodec::EncodeBuffer(const int16_t* samples, int /*byteCount*/, int sampleCount, AudioFrameList& frames) {
  iLBC_Enc_Inst_t* encoder = Encoder();
  if (encoder == nullptr || samples == nullptr || sampleCount < encoder->blockLength) return false;
  int whole = sampleCount / encoder->blockLength;
  for (int f = 0; f < whole; ++f) {
    AudioFrameSlot& slot = frames.emplace_back();
    slot.state = 1;
    slot.length = EncodeFrame(*encoder, slot.payload, samples + f * encoder->blockLength);
  }
  return true;
}
