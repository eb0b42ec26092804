#pragma once
// One embedded-mode video map: a file of the data folder, mapped shared, that
// hands one picture or one text at a time to a renderer in another process.
//
// Layout: byte 0 is the state, bytes 1-2 and 3-4 two big-endian 16-bit fields
// (picture: width, height; text: length with its NUL, display time), then the
// area with the pixels (3 bytes each, rows top to bottom) or the text and NUL.
// The writer fills header and area while the state is free and stores the
// state last; the reader takes the content and stores free again.
//
// Threads: pictures and texts come from the main thread, the release from the
// manager thread; one lock per map keeps a write from meeting the unmapping.
// The file is created on first use and, once released, never touched again.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "client/engine/Clock.h"

class VideoMap {
 public:
  static constexpr size_t kHeaderBytes = 5;
  static constexpr size_t kAreaBytes = 704 * 576 * 3;
  static constexpr size_t kFileBytes = kHeaderBytes + kAreaBytes;
  static constexpr uint8_t kFree = 0;
  static constexpr uint8_t kPicture = 1;
  static constexpr uint8_t kClosed = 2;
  static constexpr uint8_t kText = 11;
  static constexpr int kMaximumField = 65535;
  static constexpr size_t kMaximumTextLength = kMaximumField - 1;

  // `name` ("local" or "remote") names the map in the log.
  VideoMap(std::string path, std::string name);
  ~VideoMap();
  VideoMap(const VideoMap&) = delete;
  VideoMap& operator=(const VideoMap&) = delete;

  // Writes one picture when the map is free; with `swap` the first and third
  // byte of every pixel are exchanged. False when the picture was dropped: no
  // pixels, a side above 65,535, more than the area holds, the reader has not
  // taken the last content, the map could not be opened or is released.
  bool WriteFrameToMap(bool swap, const uint8_t* pixels, int width, int height, const std::string& logPath);

  // Writes one text, waiting up to 100 x 20 ms for the reader to take the
  // last content and overwriting it after that. The text is cut to 65,534
  // characters and the display time held to 0..65,535. False when the map
  // could not be opened or is released.
  bool PushStringToFrontMap(const std::string& text, int displayTime, const Clock& clock, const std::string& logPath);

  // Gives the reader up to 50 x 20 ms to take the last content, clears the
  // map, marks it closed and unmaps it. From then on everything is dropped.
  void Release(const Clock& clock);

  bool IsOpen() const;

 private:
  bool OpenVideoMap(const std::string& logPath);
  uint8_t LoadState() const;
  void StoreState(uint8_t state);
  void WriteFields(int first, int second);
  void Unmap();

  const std::string path_;
  const std::string name_;
  mutable std::mutex mutex_;
  uint8_t* map_ = nullptr;
  size_t size_ = 0;
  bool released_ = false;
};
