#include "media/audio/EchoCancelTool.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <iomanip>
#include <memory>

#include "media/audio/OfflineEchoCancel.h"

namespace {

constexpr char kUsage[] = "usage: echo-cancel FAR.raw NEAR.raw OUT.raw";
constexpr size_t kUnmeasuredSamples = 2 * 8000;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

bool ReadRawPcm(const std::string& path, std::vector<int16_t>& samples, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file.get()) != 0) {
    error = "cannot read " + path;
    return false;
  }
  if (bytes.size() % 2 != 0) {
    error = path + ": not whole 16-bit samples (an odd number of bytes)";
    return false;
  }
  samples.resize(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return true;
}

// A failed write leaves no partial output behind.
bool WriteRawPcm(const std::string& path, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t sample : samples) {
    const auto value = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

void PrintEnhancement(const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& cancelled, std::ostream& out) {
  const double db = EchoReturnLossEnhancementDb(nearEnd, cancelled, kUnmeasuredSamples);
  out << "echo return loss enhancement after 2 s: ";
  if (std::isnan(db)) {
    out << "not measured (NEAR holds nothing but silence after 2 s)\n";
  } else {
    out << std::fixed << std::setprecision(1) << db << " dB\n";
  }
}

}  // namespace

int RunEchoCancelTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  if (arguments.size() != 3) {
    errors << kUsage << "\n";
    return 2;
  }
  std::vector<int16_t> farEnd;
  std::vector<int16_t> nearEnd;
  std::string error;
  if (!ReadRawPcm(arguments[0], farEnd, error) || !ReadRawPcm(arguments[1], nearEnd, error)) {
    errors << "echo-cancel: " << error << "\n";
    return 1;
  }
  AudioEchoCancelModule module;
  if (!module.Init("")) {
    errors << "echo-cancel: the echo canceller cannot be allocated\n";
    return 1;
  }
  module.Status(AudioEchoCancelModule::kActive, "");
  const std::vector<int16_t> cancelled = CancelEchoOffline(module, farEnd, nearEnd);
  if (!WriteRawPcm(arguments[2], cancelled)) {
    errors << "echo-cancel: cannot write " << arguments[2] << "\n";
    return 1;
  }
  PrintEnhancement(nearEnd, cancelled, out);
  return 0;
}
