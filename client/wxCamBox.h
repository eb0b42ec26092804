#pragma once
// A camera window: the main window "Your Webcam" and the remote screens. The
// close box hides the window and tells the owner once.

#include <wx/frame.h>

class wxCamBox : public wxFrame {
 public:
  using CloseCallback = void (*)(void* context);

  wxCamBox(const wxString& title, const wxPoint& position, const wxSize& size, long style, CloseCallback onClose,
           void* context);

 private:
  void OnClose(wxCloseEvent& event);

  CloseCallback onClose_;
  void* context_;  // not owned
  bool closeReported_ = false;
};
