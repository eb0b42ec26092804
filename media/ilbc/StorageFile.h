#pragma once
// iLBC file storage (RFC 3952): the text "#!iLBC20\n" or "#!iLBC30\n", then
// whole frames of 38 or 50 bytes.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

struct StorageFile {
  int frameMs = 0;
  int bytesPerFrame = 0;
  std::vector<uint8_t> frames;  // frame after frame

  // Counted in size_t: a file of more than 2 GiB must not wrap the count.
  int FrameCount() const {
    if (bytesPerFrame == 0) return 0;
    return static_cast<int>(std::min<size_t>(frames.size() / bytesPerFrame, INT_MAX));
  }
  const uint8_t* Frame(int index) const { return frames.data() + static_cast<size_t>(index) * bytesPerFrame; }
};

// The text that opens a storage file of the mode's frames.
std::string StorageHeader(const FrameMode& mode);

// Parses the contents of a storage file. On failure returns false and says
// why in `error`: an unknown header or a partial last frame.
bool ParseStorageFile(const std::string& contents, StorageFile& file, std::string& error);

}  // namespace ilbc
