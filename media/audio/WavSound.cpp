#include "media/audio/WavSound.h"

#include <fstream>
#include <iterator>

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kPcmFormatBytes = 16;
constexpr uint16_t kPcmFormatTag = 1;
constexpr int kMaxChannels = 8;
constexpr int kMaxSampleRate = 384000;

uint32_t ReadLe(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

bool HasTag(const uint8_t* at, const char* tag) {
  return at[0] == tag[0] && at[1] == tag[1] && at[2] == tag[2] && at[3] == tag[3];
}

struct Format {
  int channels = 0;
  int sampleRate = 0;
};

bool ReadFormat(const uint8_t* chunk, size_t length, Format& format, std::string& why) {
  if (length < kPcmFormatBytes) {
    why = "its format chunk is too short";
    return false;
  }
  const uint32_t tag = ReadLe(chunk, 2);
  const uint32_t channels = ReadLe(chunk + 2, 2);
  const uint32_t rate = ReadLe(chunk + 4, 4);
  const uint32_t blockAlign = ReadLe(chunk + 12, 2);
  const uint32_t bits = ReadLe(chunk + 14, 2);
  if (tag != kPcmFormatTag || bits != 16) {
    why = "it is not 16-bit PCM";
    return false;
  }
  if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxSampleRate ||
      blockAlign != channels * 2) {
    why = "its format is out of range";
    return false;
  }
  format.channels = static_cast<int>(channels);
  format.sampleRate = static_cast<int>(rate);
  return true;
}

}  // namespace

bool ParseWavSound(const uint8_t* bytes, size_t size, WavSound& sound, std::string& why) {
  if (size < kRiffHeaderBytes || !HasTag(bytes, "RIFF") || !HasTag(bytes + 8, "WAVE")) {
    why = "it is not a RIFF/WAVE file";
    return false;
  }
  Format format;
  bool haveFormat = false;
  size_t at = kRiffHeaderBytes;
  while (size - at >= kChunkHeaderBytes) {
    const uint8_t* header = bytes + at;
    const size_t length = ReadLe(header + 4, 4);
    at += kChunkHeaderBytes;
    if (length > size - at) {
      why = "a chunk runs past the end of the file";
      return false;
    }
    if (HasTag(header, "fmt ")) {
      if (!ReadFormat(bytes + at, length, format, why)) return false;
      haveFormat = true;
    } else if (HasTag(header, "data")) {
      if (!haveFormat) {
        why = "its data comes before its format";
        return false;
      }
      const size_t frames = length / (2 * static_cast<size_t>(format.channels));
      if (frames == 0) {
        why = "it holds no samples";
        return false;
      }
      std::vector<int16_t> samples(frames * static_cast<size_t>(format.channels));
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(ReadLe(bytes + at + 2 * i, 2));
      }
      sound.channels = format.channels;
      sound.sampleRate = format.sampleRate;
      sound.samples = std::move(samples);
      return true;
    }
    at += length + (length & 1);  // chunks are padded to an even length
    if (at > size) break;
  }
  why = haveFormat ? "it has no data chunk" : "it has no format chunk";
  return false;
}

bool ReadWavSoundFile(const std::string& path, WavSound& sound, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = "it cannot be opened";
    return false;
  }
  std::vector<uint8_t> bytes;
  char block[65536];
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    if (bytes.size() + static_cast<size_t>(file.gcount()) > kMaxSoundFileBytes) {
      why = "it is larger than the sound file limit";
      return false;
    }
    bytes.insert(bytes.end(), block, block + file.gcount());
  }
  if (file.bad()) {
    why = "it cannot be read";
    return false;
  }
  return ParseWavSound(bytes.data(), bytes.size(), sound, why);
}
