#pragma once
// The client's modal message box: a message, an "OK" button or a "Yes" and a
// "No" button, and an optional countdown that closes the box with the negative
// answer. Main thread only.
//
// The buttons carry the toolkit's OK and Cancel identifiers, so the toolkit's
// own dialog handling ends the modal loop with the identifier of the button
// pressed: ShowModal returns wxID_OK (5100) or wxID_CANCEL (5101).

#include <wx/dialog.h>

#include <memory>

class OrvikTimer;
class wxButton;

class MsgBox : public wxDialog {
 public:
  // The countdown advances in steps of this length, whatever its total.
  static constexpr int kCountdownTickMs = 2000;

  // `style` takes the toolkit's message-box flags; it only chooses the buttons:
  // wxOK|wxICON_ERROR and wxOK|wxICON_WARNING give "OK", wxYES_NO|wxICON_QUESTION
  // (with or without wxNO_DEFAULT) gives "Yes" and "No", anything else none.
  MsgBox(bool countdownEnabled, int countdownMs, wxWindow* parent, const wxString& message, const wxString& title,
         long style);
  ~MsgBox() override;

  // The countdown timer's tick: the test comes before the step, so a countdown
  // of N ms ends the box on tick N / 2000 + 2.
  static void OnCountdown(void* box);
  void StopCountdown();
  bool CountdownRunning() const { return countdown_ != nullptr; }

 private:
  void AddButtons(long style, wxSizer* row);

  int remainingMs_;
  bool countdownEnabled_;
  wxButton* firstButton_ = nullptr;   // owned by the toolkit
  wxButton* secondButton_ = nullptr;  // owned by the toolkit
  std::unique_ptr<OrvikTimer> countdown_;
};
