#include "testsupport/adminpeer/LegacyMedia.h"

#include <cmath>

#include "agent/bundles/MediaBundles.h"
#include "media/audio/AudioPacket.h"
#include "testsupport/media/video/TestFramePackets.h"

namespace {

constexpr int kPacketSamples = 480;
constexpr double kToneAmplitude = 8000;
constexpr uint8_t kFrameBytes = 50;
constexpr uint8_t kRedundancy = 1;
// The legacy header (count, length, redundancy) is the 7-byte one without
// its leading time stamp.
constexpr size_t kTimestampBytes = 4;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr int kPicturesInTurn = 30;
constexpr int kBundledPackets = 2;

void AppendBigEndian32(LegacyMedia::Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

LegacyMedia::LegacyMedia(double toneHz)
    : toneHz_(toneHz), pictures_(EncodedFramePackets(kPictureWidth, kPictureHeight, kPicturesInTurn)) {}

LegacyMedia::Bytes LegacyMedia::Next(uint8_t datatype) {
  switch (datatype) {
    case kLegacyAudioDatatype:
      return LegacyAudioPacket();
    case kAudioPacketDatatypeCode:
      return AudioPacket();
    case kLegacyVideoDatatype:
      return Picture();
    case kLegacyBundleDatatype: {
      const Bytes video = Picture();
      if (video.empty()) return {};
      Bytes bundle{static_cast<uint8_t>(kBundledPackets)};
      AppendBigEndian32(bundle, static_cast<uint32_t>(video.size()));
      bundle.insert(bundle.end(), video.begin(), video.end());
      for (int i = 0; i < kBundledPackets; ++i) {
        const Bytes packet = LegacyAudioPacket();
        bundle.insert(bundle.end(), packet.begin(), packet.end());
      }
      return bundle;
    }
    default:
      return {};
  }
}

LegacyMedia::Bytes LegacyMedia::AudioPacket() {
  std::vector<int16_t> samples(kPacketSamples);
  for (int16_t& sample : samples) {
    sample = static_cast<int16_t>(kToneAmplitude * std::sin(2 * M_PI * toneHz_ * static_cast<double>(samples_++) /
                                                            8000));
  }
  AudioFrameList frames;
  if (!encoder_.EncodeBuffer(samples.data(), kPacketSamples * 2, kPacketSamples, frames) || frames.size() != 2) {
    return {};
  }
  const AudioFrameSlot pair[2] = {frames.front(), frames.back()};
  Bytes packet(AudioPacketBytes(kFrameBytes, kRedundancy));
  clockMs_ += kPacketMs;
  WriteAudioPacket(packet.data(), clockMs_, kFrameBytes, kRedundancy, pair, previous_);
  previous_[0] = pair[0];
  previous_[1] = pair[1];
  return packet;
}

LegacyMedia::Bytes LegacyMedia::LegacyAudioPacket() {
  Bytes packet = AudioPacket();
  if (packet.size() > kTimestampBytes) packet.erase(packet.begin(), packet.begin() + kTimestampBytes);
  return packet;
}

LegacyMedia::Bytes LegacyMedia::Picture() {
  if (pictures_.empty()) return {};
  const Bytes& picture = pictures_[nextPicture_];
  nextPicture_ = (nextPicture_ + 1) % pictures_.size();
  return picture;
}
