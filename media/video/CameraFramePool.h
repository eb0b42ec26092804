#pragma once
// The frames that a camera source fills and lends out. A frame goes back to
// the pool when its last holder lets it go and is handed out again, so a
// source at 30 frames a second allocates only as many frames as are held at
// once (the one being filled, the one waiting for the encoder, the one being
// encoded, the one waiting for the preview) instead of one per frame.
//
// Acquire runs on the source's capture thread; frames may be let go on any
// thread. The pool may go before its frames: they then free themselves.

#include <cstddef>
#include <memory>

#include "media/video/CameraFrame.h"

class CameraFramePool {
 public:
  CameraFramePool();
  CameraFramePool(const CameraFramePool&) = delete;
  CameraFramePool& operator=(const CameraFramePool&) = delete;

  // A frame of width x height to fill. A frame handed out again keeps the
  // pixels and the number it had, so that a source that draws by changes can
  // start from them; a frame whose pixels are new has number kUnnumbered. Null
  // when the pixels cannot be allocated.
  std::shared_ptr<CameraFrame> Acquire(int width, int height);
  // How many times pixels were allocated.
  size_t Allocations() const;

 private:
  struct Shelf;
  struct ReturnToShelf;
  std::shared_ptr<Shelf> shelf_;
};
