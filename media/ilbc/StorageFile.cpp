#include "media/ilbc/StorageFile.h"

namespace ilbc {

std::string StorageHeader(const FrameMode& mode) { return "#!iLBC" + std::to_string(mode.frameMs) + "\n"; }

bool ParseStorageFile(const std::string& contents, StorageFile& file, std::string& error) {
  const std::string header20 = StorageHeader(kMode20Ms);
  const std::string header30 = StorageHeader(kMode30Ms);
  const FrameMode* mode = nullptr;
  if (contents.compare(0, header20.size(), header20) == 0) mode = &kMode20Ms;
  if (contents.compare(0, header30.size(), header30) == 0) mode = &kMode30Ms;
  if (mode == nullptr) {
    error = "not an iLBC file: it must begin with \"#!iLBC20\" or \"#!iLBC30\" and a line feed";
    return false;
  }
  size_t payload = contents.size() - header20.size();
  if (payload % mode->bytesPerFrame != 0) {
    error = "the file ends in a partial frame (" + std::to_string(payload % mode->bytesPerFrame) + " of " +
            std::to_string(mode->bytesPerFrame) + " bytes)";
    return false;
  }
  file.frameMs = mode->frameMs;
  file.bytesPerFrame = mode->bytesPerFrame;
  file.frames.assign(contents.begin() + header20.size(), contents.end());
  return true;
}

}  // namespace ilbc
