#include "updater/wxImagePanel.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

wxBEGIN_EVENT_TABLE(wxImagePanel, wxPanel)
  EVT_PAINT(wxImagePanel::OnPaint)
  EVT_SIZE(wxImagePanel::OnSize)
wxEND_EVENT_TABLE()

wxImagePanel::wxImagePanel(wxWindow* parent, const char* const* xpmData)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      image_(std::make_unique<wxImage>(xpmData)) {
  // The panel goes on without its picture: the updater's work does not need it.
  if (!image_->IsOk()) wxMessageBox("Cannot load background image.", "Error", wxOK | wxICON_ERROR);
}

void wxImagePanel::OnPaint(wxPaintEvent& /*event*/) {
  wxPaintDC dc(this);
  Render(dc);
}

void wxImagePanel::OnSize(wxSizeEvent& event) {
  Refresh();
  event.Skip();
}

void wxImagePanel::Render(wxDC& dc) {
  int width = 0;
  int height = 0;
  dc.GetSize(&width, &height);
  if (image_->IsOk() && width > 0 && height > 0 && (width != cachedWidth_ || height != cachedHeight_)) {
    bitmap_ = wxBitmap(image_->Scale(width, height, wxIMAGE_QUALITY_NORMAL));
    cachedWidth_ = width;
    cachedHeight_ = height;
  }
  if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, false);
}
