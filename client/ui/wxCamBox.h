#pragma once
// A camera window: the main window "Your Webcam" and the remote screens. A
// video panel above a row of controls described by the owner; each control
// reports through its descriptor's callback. The close box hides the window
// and tells the owner once; destroying it is the owner's business.
// Main thread only.

#include <wx/frame.h>

#include <ctime>
#include <memory>

#include "client/engine/Clock.h"
#include "client/ui/ControlDescriptor.h"

class wxCamPanel;
class wxPanel;
class wxStaticText;

class wxCamBox : public wxFrame {
 public:
  static constexpr int kIdleSeconds = 6;

  // `descriptors` may be null; the window keeps its own copy.
  wxCamBox(const wxString& title, const wxPoint& position, const wxSize& size, long style, ControlCallback onClose,
           void* closeContext, const ControlDescriptorList* descriptors,
           std::shared_ptr<const Clock> clock = Clock::System());

  // Sets the label of the last static text of the row; nothing without one.
  void SetStatusText(const wxString& text, int number = 0) override;
  void RefreshIfVisible();
  // Iconizes or de-iconizes the window and forgets the panel's frame.
  void Minimize();
  void Restore() override;
  // After 6 s without activity: whether there was activity (the flag) or the
  // window is the active one. `clear` clears the flag.
  bool IsIdle(bool clear);
  // No control and no close box reports anything from now on: for an owner
  // about to delete what the callbacks point at.
  void ForgetCallbacks();

  bool IsOpen() const { return open_; }
  // Open and not minimised: a picture drawn now can be seen.
  bool ShowsPictures() const { return open_ && !minimised_; }
  wxCamPanel* VideoPanel() const { return videoPanel_; }
  wxPanel* ControlPanel() const { return controlPanel_; }
  wxStaticText* StatusText() const { return statusText_; }
  const ControlDescriptorList& Descriptors() const { return descriptors_; }

 private:
  void AddControl(ControlDescriptor& record, wxSizer* row);
  const ControlDescriptor* FindReporter(const wxObject* source) const;
  void MarkActivity();
  void OnButton(wxCommandEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnActivity(wxMouseEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnClose(wxCloseEvent& event);

  wxCamPanel* videoPanel_ = nullptr;       // owned by the toolkit
  wxPanel* controlPanel_ = nullptr;        // owned by the toolkit
  wxStaticText* statusText_ = nullptr;     // owned by the toolkit
  bool open_ = true;
  bool minimised_ = false;  // as the last iconize event told
  ControlDescriptorList descriptors_;
  ControlCallback onClose_;
  void* closeContext_;  // not owned
  bool activity_ = true;
  time_t lastActivity_;
  std::shared_ptr<const Clock> clock_;
};
