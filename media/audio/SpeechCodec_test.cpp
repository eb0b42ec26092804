#include "media/audio/SpeechCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media/ilbc/PcmSample.h"
#include "testsupport/media/ilbc/ConformanceVectors.h"

namespace {

constexpr int16_t kUntouched = 0x5555;

struct EdgeCase {
  std::string name;
  std::function<int()> actual;
  int expected;
};

TEST(SpeechCodec, EdgeCases) {
  std::vector<int16_t> speech = ReadPcm(ConformanceVector("speech_espeak_8k.s16"));
  std::vector<int16_t> out(ilbc::kMaxBlockLength, kUntouched);
  auto untouchedSamples = [&] { return static_cast<int>(std::count(out.begin(), out.end(), kUntouched)); };
  AudioFrameList frames;
  auto encodeBuffer = [&](int sampleCount) {
    frames.clear();
    SpeechCodec codec(1);
    return codec.EncodeBuffer(speech.data(), 2 * sampleCount, sampleCount, frames) ? 1 : 0;
  };
  auto slotsOfLength = [&](int length) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const AudioFrameSlot& slot) {
      return slot.state == 1 && slot.length == length;
    }));
  };
  iLBC_Dec_Inst_t decoder30;
  initDecode(&decoder30, 30, 1);
  const unsigned char frame38[38] = {};
  const unsigned char frame50[50] = {};

  const EdgeCase cases[] = {
      {"mode 0 samples per frame", [] { return SpeechCodec(0).SamplesPerFrame(); }, 160},
      {"mode 0 PCM bytes per frame", [] { return SpeechCodec(0).BytesPerPcmFrame(); }, 320},
      {"mode 0 frame length", [] { return SpeechCodec(0).FrameMs(); }, 20},
      {"mode 1 samples per frame", [] { return SpeechCodec(1).SamplesPerFrame(); }, 240},
      {"mode 1 PCM bytes per frame", [] { return SpeechCodec(1).BytesPerPcmFrame(); }, 480},
      {"mode 1 frame length", [] { return SpeechCodec(1).FrameMs(); }, 30},
      {"mode 5 samples per frame", [] { return SpeechCodec(5).SamplesPerFrame(); }, 0},
      {"mode 5 PCM bytes per frame", [] { return SpeechCodec(5).BytesPerPcmFrame(); }, 0},
      {"mode 5 frame length", [] { return SpeechCodec(5).FrameMs(); }, 0},
      {"239 samples: result", [&] { return encodeBuffer(239); }, 0},
      {"239 samples: slots appended", [&] { return static_cast<int>(frames.size()); }, 0},
      {"480 samples: result", [&] { return encodeBuffer(480); }, 1},
      {"480 samples: slots of 50 bytes", [&] { return slotsOfLength(50); }, 2},
      {"480 samples: slots appended", [&] { return static_cast<int>(frames.size()); }, 2},
      {"500 samples: result", [&] { return encodeBuffer(500); }, 1},
      {"500 samples: slots appended", [&] { return static_cast<int>(frames.size()); }, 2},
      {"mode 5 codec encodes nothing", [&] { return SpeechCodec(5).EncodeBuffer(speech.data(), 960, 480, frames); }, 0},
      {"38-byte frame on a mode 1 codec", [&] { return SpeechCodec(1).Decode(frame38, 38, out.data(), 1); }, 0},
      {"38-byte frame on a mode 1 codec: output untouched", untouchedSamples, ilbc::kMaxBlockLength},
      {"frame on a mode 5 codec", [&] { return SpeechCodec(5).Decode(frame50, 50, out.data(), 1); }, 0},
      {"decode mode 2", [&] { return SpeechCodec::DecodeFrame(decoder30, out.data(), frame50, 2); }, 0},
      {"decode mode 2: output untouched", untouchedSamples, ilbc::kMaxBlockLength},
      {"decode mode 1 without a frame", [&] { return SpeechCodec::DecodeFrame(decoder30, out.data(), nullptr, 1); }, 0},
      {"decode mode 0 on a 30 ms decoder", [&] { return SpeechCodec::DecodeFrame(decoder30, out.data(), nullptr, 0); },
       240},
  };
  for (const EdgeCase& c : cases) EXPECT_EQ(c.expected, c.actual()) << c.name;
}

// Decoded samples are stored as ToPcmSample converts them (its own test
// holds the clamping and truncation), not rounded as the reference decoder's
// test program writes them.
TEST(SpeechCodec, StoresDecodedSamplesAsPcmSamples) {
  ilbc::StorageFile frames = ReadConformanceFrames("speech_ref_enc_30ms.lbc");
  iLBC_Dec_Inst_t plain;
  iLBC_Dec_Inst_t viaCodec;
  initDecode(&plain, 30, 1);
  initDecode(&viaCodec, 30, 1);
  float block[ilbc::kMaxBlockLength];
  int16_t samples[ilbc::kMaxBlockLength];
  int converted = 0;
  constexpr int kFrames = 10;
  for (int f = 0; f < kFrames; ++f) {
    iLBC_decode(block, frames.Frame(f), &plain, 1);
    ASSERT_EQ(240, SpeechCodec::DecodeFrame(viaCodec, samples, frames.Frame(f), 1));
    for (int i = 0; i < 240; ++i) converted += samples[i] == ilbc::ToPcmSample(block[i]);
  }
  EXPECT_EQ(kFrames * 240, converted);
}

// The codec's encoder and decoder are those of its mode, fed and read at
// the right scale: its frames are the reference encoder's, and its decoded
// speech that of the reference decoder with the enhancer on.
TEST(SpeechCodec, CodesLikeTheReferenceCoderInBothModes) {
  struct Case {
    int mode;
    std::string stem;
  };
  std::vector<int16_t> speech = ReadPcm(ConformanceVector("speech_espeak_8k.s16"));
  for (const Case& c : {Case{0, "speech_20ms"}, Case{1, "speech_30ms"}}) {
    SCOPED_TRACE(c.stem);
    SpeechCodec codec(c.mode);
    ilbc::StorageFile reference =
        ReadConformanceFrames(std::string("speech_ref_enc_") + (c.mode ? "30" : "20") + "ms.lbc");
    constexpr int kFrames = 100;
    AudioFrameList frames;
    ASSERT_TRUE(codec.EncodeBuffer(speech.data(), 0, kFrames * codec.SamplesPerFrame(), frames));
    ASSERT_EQ(static_cast<size_t>(kFrames), frames.size());
    int identical = 0;
    int f = 0;
    for (const AudioFrameSlot& slot : frames) {
      identical += std::equal(slot.payload, slot.payload + slot.length, reference.Frame(f++));
    }
    EXPECT_GE(identical, kFrames * 9 / 10);

    std::vector<int16_t> decoded(reference.FrameCount() * codec.SamplesPerFrame());
    for (f = 0; f < reference.FrameCount(); ++f) {
      ASSERT_EQ(codec.SamplesPerFrame(), codec.Decode(reference.Frame(f), reference.bytesPerFrame,
                                                      decoded.data() + f * codec.SamplesPerFrame(), 1));
    }
    EXPECT_GE(SnrAgainstVector(c.stem + "_refdec_enh1_loss0.s16", decoded), 50.0);
  }
}

}  // namespace
