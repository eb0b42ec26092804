#include "common/gui/MsgBox.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

std::vector<wxButton*> ButtonsOf(wxWindow* box) {
  std::vector<wxButton*> buttons;
  for (wxWindow* child : box->GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
  return buttons;
}

// Clicks the way the toolkit delivers a click: a button event from the button.
void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

// Shows the box modally, clicks the button with `label` once the modal loop
// runs, and returns what the modal loop ended with.
int ShowAndClick(MsgBox* box, const wxString& label) {
  wxTheApp->CallAfter([box, label] {
    for (wxButton* button : ButtonsOf(box))
      if (button->GetLabel() == label) Click(button);
  });
  return box->ShowModal();
}

struct StyleCase {
  long style;
  std::vector<std::string> labels;
  std::vector<int> ids;
};

TEST(MsgBox, TheStyleChoosesTheButtons) {
  const std::vector<StyleCase> cases = {
      {wxOK | wxICON_ERROR, {"OK"}, {wxID_OK}},
      {wxOK | wxICON_WARNING, {"OK"}, {wxID_OK}},
      {wxYES_NO | wxICON_QUESTION, {"Yes", "No"}, {wxID_OK, wxID_CANCEL}},
      {wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, {"Yes", "No"}, {wxID_OK, wxID_CANCEL}},
      {wxOK, {}, {}},
      {wxOK | wxICON_INFORMATION, {}, {}},
      {wxYES_NO, {}, {}},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.style);
    auto* box = new MsgBox(false, 0, nullptr, "message", "title", c.style);
    std::vector<std::string> labels;
    std::vector<int> ids;
    for (wxButton* button : ButtonsOf(box)) {
      labels.push_back(button->GetLabel().ToStdString());
      ids.push_back(button->GetId());
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(ids, c.ids);
    box->Destroy();
  }
  EXPECT_EQ(wxID_OK, 5100);
  EXPECT_EQ(wxID_CANCEL, 5101);
}

TEST(MsgBox, EachButtonEndsTheModalLoopWithItsIdentifier) {
  struct ClickCase {
    long style;
    const char* label;
    int answer;
  };
  for (const ClickCase& c : {ClickCase{wxOK | wxICON_ERROR, "OK", 5100},
                             ClickCase{wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, "Yes", 5100},
                             ClickCase{wxYES_NO | wxICON_QUESTION | wxNO_DEFAULT, "No", 5101}}) {
    SCOPED_TRACE(c.label);
    auto* box = new MsgBox(true, 30000, nullptr, "message", "title", c.style);
    EXPECT_EQ(ShowAndClick(box, c.label), c.answer);
    box->StopCountdown();
    EXPECT_FALSE(box->CountdownRunning());
    box->Destroy();
  }
}

TEST(MsgBox, OnlyAPositiveEnabledCountdownStartsATimer) {
  struct CountdownCase {
    bool enabled;
    int ms;
    bool running;
  };
  for (const CountdownCase& c : {CountdownCase{true, 2000, true}, CountdownCase{true, 0, false},
                                 CountdownCase{true, -10, false}, CountdownCase{false, 3000, false}}) {
    auto* box = new MsgBox(c.enabled, c.ms, nullptr, "message", "title", wxOK | wxICON_WARNING);
    EXPECT_EQ(box->CountdownRunning(), c.running) << c.enabled << " " << c.ms;
    box->Destroy();
  }
}

// Drives the countdown by hand, one tick per event-loop turn, and counts the
// ticks until the box closes itself.
int TicksUntilClosed(int countdownMs) {
  auto* box = new MsgBox(true, countdownMs, nullptr, "message", "title", wxYES_NO | wxICON_QUESTION);
  box->StopCountdown();  // the box's own 2 s timer stays out of the count
  int ticks = 0;
  wxTimer ticker;
  ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++ticks;
    MsgBox::OnCountdown(box);
  });
  ticker.Start(20);
  EXPECT_EQ(box->ShowModal(), wxID_CANCEL);
  ticker.Stop();
  box->Destroy();
  return ticks;
}

TEST(MsgBox, ACountdownEndsTheBoxOnTheTickAfterItRanOut) {
  EXPECT_EQ(TicksUntilClosed(2000), 3);
  EXPECT_EQ(TicksUntilClosed(2001), 3);
  EXPECT_EQ(TicksUntilClosed(4000), 4);
  EXPECT_EQ(TicksUntilClosed(30000), 17);  // 34 s with real ticks
}

TEST(MsgBox, ATwoSecondCountdownClosesTheBoxAfterSixSeconds) {
  auto* box = new MsgBox(true, 2000, nullptr, "message", "Question", wxYES_NO | wxICON_QUESTION);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(box->ShowModal(), wxID_CANCEL);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  box->StopCountdown();
  box->Destroy();
  EXPECT_GT(seconds, 5.5);
  EXPECT_LT(seconds, 8.0);
}

}  // namespace
