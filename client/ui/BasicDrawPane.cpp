#include "client/ui/BasicDrawPane.h"

#include <wx/dcclient.h>

BasicDrawPane::BasicDrawPane(wxWindow* parent) : wxPanel(parent) {
  Bind(wxEVT_PAINT, &BasicDrawPane::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &BasicDrawPane::OnEraseBackground, this);
}

void BasicDrawPane::PaintNow() {
  // Through the paint event: its context is the only one a paint makes.
  Refresh(false);
  Update();
}

void BasicDrawPane::OnPaint(wxPaintEvent& /*event*/) {
  wxPaintDC dc(this);
  Render(dc);
}

void BasicDrawPane::OnEraseBackground(wxEraseEvent& event) {
  if (clearCount_ <= 0) return;
  const wxSize size = GetClientSize();
  auto fill = [this, &size](wxDC& dc) {
    dc.SetBrush(wxBrush(*background_, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
  };
  if (event.GetDC() != nullptr) {
    fill(*event.GetDC());
  } else {
    wxClientDC dc(this);
    fill(dc);
  }
}
