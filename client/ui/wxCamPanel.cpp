#include "client/ui/wxCamPanel.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include "client/ui/DrawPosition.h"

wxCamPanel::wxCamPanel(wxWindow* parent) : BasicDrawPane(parent) { background_ = wxBLACK; }

void wxCamPanel::SetFrame(const uint8_t* frame, int width, int height) {
  frame_ = frame;
  frameWidth_ = width;
  frameHeight_ = height;
}

void wxCamPanel::Render(wxDC& dc) {
  const wxSize size = dc.GetSize();
  if (clearCount_ > 0 || size.GetWidth() != drawnWidth_ || size.GetHeight() != drawnHeight_) {
    drawnWidth_ = size.GetWidth();
    drawnHeight_ = size.GetHeight();
    ClearBackground();
    dc.SetBackground(wxBrush(*background_, wxBRUSHSTYLE_SOLID));
    dc.Clear();
    --clearCount_;
  }
  if (frame_ == nullptr || frameWidth_ == 0 || frameHeight_ == 0) return;
  // The image only borrows the bytes; the toolkit neither copies nor frees them.
  wxImage image(frameWidth_, frameHeight_, const_cast<unsigned char*>(frame_), true);
  const wxBitmap bitmap(image);
  const DrawPosition position = CentredDrawPosition(size.GetWidth(), size.GetHeight(), frameWidth_, frameHeight_);
  dc.DrawBitmap(bitmap, position.x, position.y, false);
}

int wxCamPanel::RefreshPane() {
  if (frame_ == nullptr || frameWidth_ == 0 || frameHeight_ == 0) return -1;
  PaintNow();
  return 1;
}

void wxCamPanel::Redraw(bool mark) {
  if (mark) clearCount_ = kClearingPaints;
  PaintNow();
}

uint16_t wxCamPanel::GetClientHeight() const { return static_cast<uint16_t>(GetClientSize().GetHeight()); }
