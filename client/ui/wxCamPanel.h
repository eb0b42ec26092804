#pragma once
// The video panel of a camera window: one 24-bit frame (red, green, blue, top
// row first) centred on a black ground, never scaled.

#include "client/ui/BasicDrawPane.h"

class wxCamPanel : public BasicDrawPane {
 public:
  static constexpr int kClearingPaints = 6;

  explicit wxCamPanel(wxWindow* parent);

  // Keeps the pointer (the caller keeps the bytes alive while set); draws nothing.
  void SetFrame(const uint8_t* frame, int width, int height);
  void Render(wxDC& dc) override;
  // -1 without a frame; otherwise paints now and returns 1.
  int RefreshPane() override;
  // With `mark`, the next six paints clear the ground before the frame.
  void Redraw(bool mark);
  uint16_t GetClientHeight() const;

  const uint8_t* Frame() const { return frame_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }

 private:
  const uint8_t* frame_ = nullptr;  // not owned
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
};
