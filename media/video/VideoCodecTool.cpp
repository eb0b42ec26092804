#include "media/video/VideoCodecTool.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "media/video/AnnexB.h"
#include "media/video/FramePacketRecords.h"
#include "media/video/OrvikReceiver.h"
#include "media/video/VideoCodecHolder.h"

namespace {

constexpr char kUsage[] =
    "usage: video-codec encode [--rate FPS] W H BITRATE IN.bgr OUT.h264 [KEPT.bgr]\n"
    "       video-codec decode IN.h264 OUT.bgr\n"
    "       video-codec receive IN OUT.bgr";

// The controller's encoder output and the receivers' picture buffer.
constexpr size_t kEncoderOutputBytes = 405504;
constexpr size_t kPictureBufferBytes = 1216612;
// Frames a second: the default is the encoder's own opening rate; stamps are
// whole milliseconds, so a faster rate would repeat them.
constexpr double kDefaultRate = 30.0;
constexpr double kMaxRate = 1000.0;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenFile(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode), &std::fclose); }

bool ParsePositive(const std::string& text, int& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 1 || parsed > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseRate(const std::string& text, double& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(parsed > 0) || parsed > kMaxRate) return false;
  value = parsed;
  return true;
}

bool Write(FILE* file, const void* data, size_t size) { return std::fwrite(data, 1, size, file) == size; }

// A stream buffer hides read errors as an early end of file, so the C
// stream's error flag decides.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& contents) {
  File file = OpenFile(path, "rb");
  if (!file) return false;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    contents.insert(contents.end(), chunk, chunk + got);
  return std::ferror(file.get()) == 0;
}

struct EncodeJob {
  int width = 0;
  int height = 0;
  int bitRate = 0;
  double rate = kDefaultRate;
  std::string input;
  std::string output;
  std::string kept;  // empty: not asked for
};

int EncodeFrames(VideoCodecHolder& holder, const EncodeJob& job, std::ostream& out, std::ostream& errors) {
  File input = OpenFile(job.input, "rb");
  if (!input) {
    errors << "video-codec: cannot read " << job.input << "\n";
    return 1;
  }
  File output = OpenFile(job.output, "wb");
  File kept(nullptr, &std::fclose);
  if (!job.kept.empty()) kept = OpenFile(job.kept, "wb");
  if (!output || (!job.kept.empty() && !kept)) {
    errors << "video-codec: cannot write " << (output ? job.kept : job.output) << "\n";
    return 1;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(job.width) * job.height * 3);
  std::vector<uint8_t> encoded(kEncoderOutputBytes);
  int frames = 0;
  int encodedFrames = 0;
  uint64_t encodedBytes = 0;
  while (std::fread(frame.data(), 1, frame.size(), input.get()) == frame.size()) {
    const int64_t timeStampMs = std::llround(frames * 1000.0 / job.rate);
    ++frames;
    int bytes = 0;
    bool key = false;
    if (!holder.EncodeRGB24(frame.data(), job.width, job.height, timeStampMs, encoded.data(), encoded.size(), &bytes,
                            &key))
      continue;
    ++encodedFrames;
    encodedBytes += static_cast<uint64_t>(bytes);
    if (!Write(output.get(), encoded.data(), static_cast<size_t>(bytes)) ||
        (kept && !Write(kept.get(), frame.data(), frame.size()))) {
      errors << "video-codec: cannot write the output\n";
      return 1;
    }
  }
  if (std::ferror(input.get()) != 0) {
    errors << "video-codec: cannot read " << job.input << "\n";
    return 1;
  }
  const double kbitPerSecond = frames > 0 ? encodedBytes * 8.0 * job.rate / frames / 1000.0 : 0.0;
  out << encodedFrames << " of " << frames << " frames encoded, " << std::llround(kbitPerSecond) << " kbit/s at "
      << job.rate << " frames/s\n";
  return encodedFrames > 0 ? 0 : 1;
}

int Encode(std::vector<std::string> arguments, std::ostream& out, std::ostream& errors) {
  EncodeJob job;
  bool usable = true;
  if (arguments.size() > 2 && arguments[1] == "--rate") {
    usable = ParseRate(arguments[2], job.rate);
    arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
  }
  if (!usable || (arguments.size() != 6 && arguments.size() != 7) || !ParsePositive(arguments[1], job.width) ||
      !ParsePositive(arguments[2], job.height) || !ParsePositive(arguments[3], job.bitRate)) {
    errors << kUsage << "\n";
    return 2;
  }
  job.input = arguments[4];
  job.output = arguments[5];
  if (arguments.size() == 7) job.kept = arguments[6];

  VideoCodecHolder holder;
  const int opened = holder.OpenEncoder(job.width, job.height, job.bitRate);
  if (opened < 0) {
    errors << "video-codec: OpenEncoder(" << job.width << ", " << job.height << ", " << job.bitRate
           << ") = " << opened << "\n";
    return 1;
  }
  return EncodeFrames(holder, job, out, errors);
}

int Decode(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  if (arguments.size() != 3) {
    errors << kUsage << "\n";
    return 2;
  }
  std::vector<uint8_t> stream;
  if (!ReadWhole(arguments[1], stream)) {
    errors << "video-codec: cannot read " << arguments[1] << "\n";
    return 1;
  }
  VideoCodecHolder holder;
  holder.OpenDecoder(0, 0);
  std::vector<uint8_t> picture(kPictureBufferBytes);
  File output(nullptr, &std::fclose);  // opened with the first picture
  int pictures = 0;
  int width = 0;
  int height = 0;
  for (const ByteRange& unit : SplitAccessUnits(stream.data(), stream.size())) {
    const int bytes =
        holder.DecodeToRGB24(stream.data() + unit.offset, unit.size, picture.data(), picture.size(), &width, &height);
    if (bytes <= 0) continue;
    if (!output) output = OpenFile(arguments[2], "wb");
    if (!output || !Write(output.get(), picture.data(), static_cast<size_t>(bytes))) {
      errors << "video-codec: cannot write " << arguments[2] << "\n";
      return 1;
    }
    ++pictures;
  }
  if (pictures == 0) {
    errors << "video-codec: " << arguments[1] << " gave no picture\n";
    return 1;
  }
  out << pictures << " pictures of " << width << " x " << height << "\n";
  return 0;
}

int Receive(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  if (arguments.size() != 3) {
    errors << kUsage << "\n";
    return 2;
  }
  std::vector<uint8_t> input;
  if (!ReadWhole(arguments[1], input)) {
    errors << "video-codec: cannot read " << arguments[1] << "\n";
    return 1;
  }
  File output = OpenFile(arguments[2], "wb");
  if (!output) {
    errors << "video-codec: cannot write " << arguments[2] << "\n";
    return 1;
  }
  bool complete = true;
  const std::vector<ByteRange> records = SplitFramePacketRecords(input.data(), input.size(), &complete);
  OrvikReceiver receiver([] { return int64_t{0}; });
  for (const ByteRange& record : records) {
    const int bytes = receiver.DecodeFrame(input.data() + record.offset, record.size);
    out << bytes << "\n";
    if (bytes > 0 && !Write(output.get(), receiver.Picture(), static_cast<size_t>(bytes))) {
      errors << "video-codec: cannot write " << arguments[2] << "\n";
      return 1;
    }
  }
  if (!complete) {
    errors << "video-codec: " << arguments[1] << " ends inside a record\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunVideoCodecTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  if (!arguments.empty() && arguments[0] == "encode") return Encode(arguments, out, errors);
  if (!arguments.empty() && arguments[0] == "decode") return Decode(arguments, out, errors);
  if (!arguments.empty() && arguments[0] == "receive") return Receive(arguments, out, errors);
  errors << kUsage << "\n";
  return 2;
}
