#include "client/ui/wxCamPanel.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include "client/ui/DrawPosition.h"

wxCamPanel::wxCamPanel(wxWindow* parent) : BasicDrawPane(parent) { background_ = wxBLACK; }

bool wxCamPanel::ShowPicture(const uint8_t* bgr, int sw, int sh, int width, int height) {
  return picture_.Show(bgr, sw, sh, width, height);
}

bool wxCamPanel::ShowPicture(const I420View& picture, int width, int height) {
  return picture_.Show(picture, width, height);
}

void wxCamPanel::ForgetPicture() { picture_.Forget(); }

void wxCamPanel::Render(wxDC& dc) {
  const wxSize size = dc.GetSize();
  if (clearCount_ > 0 || size.GetWidth() != drawnWidth_ || size.GetHeight() != drawnHeight_) {
    drawnWidth_ = size.GetWidth();
    drawnHeight_ = size.GetHeight();
    dc.SetBackground(wxBrush(*background_, wxBRUSHSTYLE_SOLID));
    dc.Clear();
    --clearCount_;
  }
  if (picture_.Empty()) return;
  // The toolkit draws with cairo: the picture goes to its context directly.
  wxGraphicsContext* graphics = dc.GetGraphicsContext();
  if (graphics == nullptr) return;
  const DrawPosition position =
      CentredDrawPosition(size.GetWidth(), size.GetHeight(), picture_.Width(), picture_.Height());
  picture_.PaintAt(static_cast<cairo_t*>(graphics->GetNativeContext()), position.x, position.y);
}

int wxCamPanel::RefreshPane() {
  if (picture_.Empty()) return -1;
  PaintNow();
  return 1;
}

void wxCamPanel::Redraw(bool mark) {
  if (mark) clearCount_ = kClearingPaints;
  PaintNow();
}

uint16_t wxCamPanel::GetClientHeight() const { return static_cast<uint16_t>(GetClientSize().GetHeight()); }
