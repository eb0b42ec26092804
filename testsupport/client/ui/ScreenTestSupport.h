#pragma once
// Helpers of the tests that run windows on a virtual display: running the
// event loop until something happened, and clicking and minimising the way
// the toolkit delivers them.

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/gui/MsgBox.h"
#include "media/video/CameraFrame.h"

// Runs the toolkit's events until `done` holds or `limit` passed; true when
// `done` came.
// A camera frame of width x height with the given pixels (B, G, R).
inline SharedCameraFrame CameraFrameOf(int width, int height, std::vector<uint8_t> bgr) {
  auto frame = std::make_shared<CameraFrame>();
  frame->width = width;
  frame->height = height;
  frame->pixels = std::move(bgr);
  return frame;
}

inline bool RunEventsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  wxGUIEventLoop loop;
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || std::chrono::steady_clock::now() > deadline) loop.Exit();
  });
  poll.Start(10);
  loop.Run();
  poll.Stop();
  return done();
}

// Sends the event a click on `control` sends.
inline void Click(wxWindow* control, wxEventType type = wxEVT_BUTTON, int value = 0) {
  wxCommandEvent click(type, control->GetId());
  click.SetEventObject(control);
  click.SetInt(value);
  control->ProcessWindowEvent(click);
}

// Sends the event that the window manager's minimising or restoring of
// `window` brings (a virtual display has no window manager to do it).
inline void Iconize(wxTopLevelWindow* window, bool minimised) {
  wxIconizeEvent event(window->GetId(), minimised);
  event.SetEventObject(window);
  window->ProcessWindowEvent(event);
}

// Answers every message box that opens with the button labelled `label`
// (boxes without such a button are left to others), for as long as it lives.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(const wxString& label) {
    timer_.Bind(wxEVT_TIMER, [label, this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<MsgBox*>(window);
        if (box == nullptr || !box->IsModal()) continue;
        for (wxWindow* child : box->GetChildren()) {
          auto* button = dynamic_cast<wxButton*>(child);
          if (button != nullptr && button->GetLabel() == label) {
            lastTitle_ = box->GetTitle();
            Click(button);
            return;
          }
        }
      }
    });
    timer_.Start(20);
  }
  const wxString& LastTitle() const { return lastTitle_; }

 private:
  wxTimer timer_;
  wxString lastTitle_;
};
