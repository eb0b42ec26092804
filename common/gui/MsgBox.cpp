#include "common/gui/MsgBox.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/gui/OrvikTimer.h"

namespace {

constexpr long kErrorStyle = wxOK | wxICON_ERROR;
constexpr long kWarningStyle = wxOK | wxICON_WARNING;
constexpr long kQuestionStyle = wxYES_NO | wxICON_QUESTION;

}  // namespace

MsgBox::MsgBox(bool countdownEnabled, int countdownMs, wxWindow* parent, const wxString& message,
               const wxString& title, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxRESIZE_BORDER, "dialog"),
      remainingMs_(countdownMs),
      countdownEnabled_(countdownEnabled) {
  auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  new wxStaticText(panel, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE, "staticText");
  messageRow->Add(panel, 1, wxEXPAND | wxALL, 10);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  AddButtons(style, buttonRow);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(messageRow, 1, wxALIGN_CENTRE, 0);
  outer->Add(buttonRow, 0, wxALIGN_CENTRE, 0);
  SetSizer(outer);
  outer->Fit(this);
  outer->SetSizeHints(this);

  if (countdownEnabled_ && remainingMs_ > 0) {
    countdown_ = std::make_unique<OrvikTimer>(&MsgBox::OnCountdown, this);
    countdown_->Start(kCountdownTickMs);
  }
  Centre(wxBOTH);
}

MsgBox::~MsgBox() { StopCountdown(); }

void MsgBox::AddButtons(long style, wxSizer* row) {
  // The question test ignores the "No is the default" bit.
  const bool question = (style & ~wxNO_DEFAULT) == kQuestionStyle;
  if (style == kErrorStyle || style == kWarningStyle) {
    firstButton_ = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  } else if (question) {
    firstButton_ = new wxButton(this, wxID_OK, "Yes", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    secondButton_ =
        new wxButton(this, wxID_CANCEL, "No", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  }
  for (wxButton* button : {firstButton_, secondButton_})
    if (button != nullptr) row->Add(button, 0, wxALL, 5);
}

void MsgBox::OnCountdown(void* context) {
  auto* box = static_cast<MsgBox*>(context);
  if (box->remainingMs_ < 0) {
    if (box->IsModal()) box->EndModal(wxID_CANCEL);
    if (box->countdown_ != nullptr) box->countdown_->Stop();
  }
  box->remainingMs_ -= kCountdownTickMs;
}

void MsgBox::StopCountdown() {
  if (countdown_ == nullptr) return;
  countdown_->Stop();
  countdown_.reset();
}
