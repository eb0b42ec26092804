#pragma once
// The audio engine's speech codec: our iLBC coder behind the interface the
// engine uses. A codec holds an encoder and a decoder (enhancer on) for each
// frame length and works in one mode chosen at construction:
//   mode 0: 20 ms frames, 160 samples (320 bytes), 38 bytes encoded;
//   mode 1: 30 ms frames, 240 samples (480 bytes), 50 bytes encoded.
// In any other mode the size queries give 0 and nothing is coded. Samples
// are signed 16-bit at 8000 Hz. One codec serves one thread at a time.

#include <cstdint>
#include <memory>

#include "media/audio/AudioFrameSlot.h"
#include "media/ilbc/IlbcConstants.h"
#include "media/ilbc/IlbcDecoder.h"
#include "media/ilbc/IlbcEncoder.h"

class SpeechCodec {
 public:
  explicit SpeechCodec(int mode);
  SpeechCodec(const SpeechCodec&) = delete;
  SpeechCodec& operator=(const SpeechCodec&) = delete;

  int SamplesPerFrame() const;
  int BytesPerPcmFrame() const;
  int FrameMs() const;

  // Encodes the encoder's block length of `samples` into `bytes` and returns
  // the encoder's bytes per frame (0 for an encoder that was not set up).
  static int EncodeFrame(iLBC_Enc_Inst_t& encoder, unsigned char* bytes, const int16_t* samples);

  // Decodes the frame at `bytes` (decode mode 1), or conceals a lost frame
  // (decode mode 0, `bytes` unused), into the decoder's block length of
  // `samples`, clamped to the 16-bit range and truncated toward zero, and
  // returns that length. Any other decode mode writes nothing and gives 0.
  static int DecodeFrame(iLBC_Dec_Inst_t& decoder, int16_t* samples, const unsigned char* bytes, int decodeMode);

  // DecodeFrame with the decoder of the codec's mode, for a frame of exactly
  // that mode's encoded length; anything else writes nothing and gives 0.
  int Decode(const unsigned char* bytes, int length, int16_t* samples, int decodeMode);

  // Encodes every whole frame of the `sampleCount` samples (the rest is left
  // out) and appends one slot per frame to `frames`. False, with nothing
  // appended, when not even one frame is given. `byteCount` is not used.
  bool EncodeBuffer(const int16_t* samples, int byteCount, int sampleCount, AudioFrameList& frames);

 private:
  iLBC_Enc_Inst_t* Encoder() const;
  iLBC_Dec_Inst_t* Decoder() const;
  const ilbc::FrameMode* Mode() const;

  int32_t mode_;
  std::unique_ptr<iLBC_Enc_Inst_t> encoder20_;
  std::unique_ptr<iLBC_Dec_Inst_t> decoder20_;
  std::unique_ptr<iLBC_Enc_Inst_t> encoder30_;
  std::unique_ptr<iLBC_Dec_Inst_t> decoder30_;
};
