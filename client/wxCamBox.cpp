#include "wxCamBox.h"

wxCamBox::wxCamBox(const wxString& title, const wxPoint& position, const wxSize& size, long style,
                   CloseCallback onClose, void* context)
    : wxFrame(nullptr, wxID_ANY, title, position, size, style), onClose_(onClose), context_(context) {
  Bind(wxEVT_CLOSE_WINDOW, &wxCamBox::OnClose, this);
}

void wxCamBox::OnClose(wxCloseEvent& event) {
  // The window belongs to the controller, which ends the program itself; the
  // toolkit must not destroy it.
  if (event.CanVeto()) event.Veto();
  Hide();
  if (closeReported_ || onClose_ == nullptr) return;
  closeReported_ = true;
  onClose_(context_);
}
