#include "client/ui/BasicDrawPane.h"

#include <wx/dcclient.h>

BasicDrawPane::BasicDrawPane(wxWindow* parent) : wxPanel(parent) {
  Bind(wxEVT_PAINT, &BasicDrawPane::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &BasicDrawPane::OnEraseBackground, this);
}

void BasicDrawPane::PaintNow() {
  // Straight onto the window. Asking the toolkit for a paint event instead
  // (an invalidation and an update) sends every picture through its whole
  // widget drawing path, which costs more than twice this context does.
  wxClientDC dc(this);
  Render(dc);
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
