#pragma once
// The video panel of a camera window: one picture centred on a black ground.
// The panel keeps the picture itself, at the size it is shown.

#include <array>

#include "client/ui/BasicDrawPane.h"
#include "client/ui/PictureSurface.h"

class wxCamPanel : public BasicDrawPane {
 public:
  static constexpr int kClearingPaints = 6;

  explicit wxCamPanel(wxWindow* parent);

  // Keeps the sw x sh 24-bit picture (B, G, R in memory) scaled to width x
  // height; draws nothing. False, and the panel shows no picture, when the
  // picture cannot be kept.
  bool ShowPicture(const uint8_t* bgr, int sw, int sh, int width, int height);
  // Keeps the decoded picture scaled to width x height; false as above.
  bool ShowPicture(const I420View& picture, int width, int height);
  void ForgetPicture();
  void Render(wxDC& dc) override;
  // -1 without a picture; otherwise paints now and returns 1.
  int RefreshPane() override;
  // With `mark`, the next six paints clear the ground before the picture.
  void Redraw(bool mark);
  uint16_t GetClientHeight() const;

  bool HasPicture() const { return !picture_.Empty(); }
  int FrameWidth() const { return picture_.Width(); }
  int FrameHeight() const { return picture_.Height(); }
  // The picture's pixel at (x, y) as red, green, blue.
  std::array<uint8_t, 3> RgbAt(int x, int y) const { return picture_.RgbAt(x, y); }

 private:
  PictureSurface picture_;
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
};
