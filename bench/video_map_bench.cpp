// Writing the largest remote picture (704 x 576) into the embedded mode's map,
// red and blue swapped on the way. The video timer ticks every 60 ms and draws
// more than this one picture: the write should stay at 2 ms or less.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/videomaps/VideoMap.h"

namespace {

void WriteRemotePicture(benchmark::State& state) {
  char folder[] = "/tmp/video-map-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/remote.video.map";
  const std::string log = std::string(folder) + "/bench.log";
  const std::vector<uint8_t> pixels(704 * 576 * 3, 0x5A);
  {
    VideoMap map(path, "remote");
    map.WriteFrameToMap(true, pixels.data(), 704, 576, log);  // creates the file
    // The reader's side: takes every picture at once.
    const int descriptor = open(path.c_str(), O_RDWR);
    auto* reader = static_cast<uint8_t*>(mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0));
    close(descriptor);
    for (auto _ : state) {
      *reader = VideoMap::kFree;
      benchmark::DoNotOptimize(map.WriteFrameToMap(true, pixels.data(), 704, 576, log));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels.size()));
    munmap(reader, 1);
  }
  unlink(path.c_str());
  unlink(log.c_str());
  rmdir(folder);
}
BENCHMARK(WriteRemotePicture)->Unit(benchmark::kMicrosecond);

}  // namespace
