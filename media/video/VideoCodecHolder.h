#pragma once
// Holder of the local H.264 encoder. This build has no video codec yet.
class VideoCodecHolder {
 public:
  virtual ~VideoCodecHolder() = default;
  // Closes the encoder if open.
  void CloseEncoder() {}
};
