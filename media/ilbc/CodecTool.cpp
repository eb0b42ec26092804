#include "media/ilbc/CodecTool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include "media/ilbc/IlbcDecoder.h"
#include "media/ilbc/IlbcEncoder.h"
#include "media/ilbc/PcmSample.h"
#include "media/ilbc/StorageFile.h"

namespace ilbc {
namespace {

constexpr char kUsage[] =
    "usage: ilbc-codec decode [--no-enhancer] [--lose N] IN.lbc OUT.raw\n"
    "       ilbc-codec encode 20|30 IN.raw OUT.lbc";

struct DecodeOptions {
  bool enhancer = true;
  int loseEvery = 0;  // 0: no frame is lost
  std::string input;
  std::string output;
};

bool ParsePositiveInteger(const std::string& text, int& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 1 || parsed > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseDecodeOptions(const std::vector<std::string>& arguments, DecodeOptions& options, std::string& error) {
  std::vector<std::string> paths;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--no-enhancer") {
      options.enhancer = false;
    } else if (argument == "--lose") {
      if (i + 1 == arguments.size() || !ParsePositiveInteger(arguments[i + 1], options.loseEvery)) {
        error = "--lose needs a whole number of at least 1";
        return false;
      }
      ++i;
    } else if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2) {
    error = "decode needs an input and an output file";
    return false;
  }
  options.input = paths[0];
  options.output = paths[1];
  return true;
}

// A stream buffer hides read errors as an early end of file (a folder reads
// as empty), so the C stream's error flag decides.
bool ReadFile(const std::string& path, std::string& contents) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  contents.clear();
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) contents.append(chunk, got);
  return std::ferror(file.get()) == 0;
}

std::string DecodeToPcm(const StorageFile& file, const DecodeOptions& options) {
  iLBC_Dec_Inst_t decoder;
  initDecode(&decoder, file.frameMs, options.enhancer ? 1 : 0);
  std::string pcm;
  pcm.reserve(static_cast<size_t>(file.FrameCount()) * decoder.blockLength * 2);
  float block[kMaxBlockLength];
  for (int f = 0; f < file.FrameCount(); ++f) {
    bool lost = options.loseEvery > 0 && (f + 1) % options.loseEvery == 0;
    iLBC_decode(block, file.Frame(f), &decoder, lost ? 0 : 1);
    for (int i = 0; i < decoder.blockLength; ++i) {
      uint16_t sample = static_cast<uint16_t>(ToPcmSample(block[i]));
      pcm.push_back(static_cast<char>(sample & 0xFF));
      pcm.push_back(static_cast<char>(sample >> 8));
    }
  }
  return pcm;
}

// A failed write leaves no partial output behind.
bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  file.close();
  if (!file) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

int Decode(const std::vector<std::string>& arguments, std::ostream& errors) {
  DecodeOptions options;
  std::string error;
  if (!ParseDecodeOptions(arguments, options, error)) {
    errors << "ilbc-codec: " << error << "\n" << kUsage << "\n";
    return 2;
  }
  std::string contents;
  if (!ReadFile(options.input, contents)) {
    errors << "ilbc-codec: cannot read " << options.input << "\n";
    return 1;
  }
  StorageFile file;
  if (!ParseStorageFile(contents, file, error)) {
    errors << "ilbc-codec: " << options.input << ": " << error << "\n";
    return 1;
  }
  if (!WriteFile(options.output, DecodeToPcm(file, options))) {
    errors << "ilbc-codec: cannot write " << options.output << "\n";
    return 1;
  }
  return 0;
}

// Raw little-endian 16-bit samples in, whole frames out; samples past the
// last whole frame are left out.
std::string EncodeToStorageFile(const std::string& pcm, const FrameMode& mode) {
  iLBC_Enc_Inst_t encoder;
  initEncode(&encoder, mode.frameMs);
  size_t frameBytes = 2 * static_cast<size_t>(mode.blockLength);
  size_t frames = pcm.size() / frameBytes;
  std::string file = StorageHeader(mode);
  file.reserve(file.size() + frames * mode.bytesPerFrame);
  for (size_t f = 0; f < frames; ++f) {
    float block[kMaxBlockLength];
    for (int i = 0; i < mode.blockLength; ++i) {
      size_t at = f * frameBytes + 2 * i;
      block[i] = static_cast<int16_t>(static_cast<uint8_t>(pcm[at]) | static_cast<uint8_t>(pcm[at + 1]) << 8);
    }
    unsigned char bytes[kMaxBytesPerFrame];
    iLBC_encode(bytes, block, &encoder);
    file.append(reinterpret_cast<const char*>(bytes), mode.bytesPerFrame);
  }
  return file;
}

int Encode(const std::vector<std::string>& arguments, std::ostream& errors) {
  if (arguments.size() != 4) {
    errors << "ilbc-codec: encode needs a frame length, an input and an output file\n" << kUsage << "\n";
    return 2;
  }
  const FrameMode* mode = arguments[1] == "20" ? &kMode20Ms : arguments[1] == "30" ? &kMode30Ms : nullptr;
  if (mode == nullptr) {
    errors << "ilbc-codec: the frame length must be 20 or 30, not " << arguments[1] << "\n" << kUsage << "\n";
    return 2;
  }
  std::string pcm;
  if (!ReadFile(arguments[2], pcm)) {
    errors << "ilbc-codec: cannot read " << arguments[2] << "\n";
    return 1;
  }
  if (!WriteFile(arguments[3], EncodeToStorageFile(pcm, *mode))) {
    errors << "ilbc-codec: cannot write " << arguments[3] << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunCodecTool(const std::vector<std::string>& arguments, std::ostream& errors) {
  if (!arguments.empty() && arguments[0] == "decode") return Decode(arguments, errors);
  if (!arguments.empty() && arguments[0] == "encode") return Encode(arguments, errors);
  errors << kUsage << "\n";
  return 2;
}

}  // namespace ilbc
