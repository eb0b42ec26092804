#include "client/ui/wxCamBox.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "client/ui/wxCamPanel.h"

namespace {

constexpr int kSpacerProportion = 2;

// Shared by every camera window; lives as long as the process.
const wxFont& SharedBoldFont() {
  static const wxFont* font =
      new wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString);
  return *font;
}

}  // namespace

wxCamBox::wxCamBox(const wxString& title, const wxPoint& position, const wxSize& size, long style,
                   ControlCallback onClose, void* closeContext, const ControlDescriptorList* descriptors,
                   std::shared_ptr<const Clock> clock)
    : wxFrame(nullptr, wxID_ANY, title, position, size, style, "frame"),
      onClose_(onClose),
      closeContext_(closeContext),
      clock_(std::move(clock)) {
  SharedBoldFont();
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);
  videoPanel_ = new wxCamPanel(this);
  videoPanel_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  videoPanel_->SetBackgroundColour(*wxBLACK);
  mainSizer->Add(videoPanel_, 1, wxEXPAND, 0);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  controlPanel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  controlPanel_->SetBackgroundColour(*wxWHITE);
  for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(videoPanel_),
                           static_cast<wxWindow*>(controlPanel_)})
    window->Bind(wxEVT_LEFT_UP, &wxCamBox::OnActivity, this);

  if (descriptors != nullptr) {
    descriptors_ = *descriptors;
    for (size_t i = 0; i < descriptors_.size(); ++i) {
      AddControl(descriptors_[i], row);
      if (i + 1 < descriptors_.size()) row->AddStretchSpacer(kSpacerProportion);
    }
  }
  controlPanel_->SetSizer(row);
  mainSizer->Add(controlPanel_, 0, wxEXPAND, 0);
  SetSizer(mainSizer);

  Bind(wxEVT_CLOSE_WINDOW, &wxCamBox::OnClose, this);
  Bind(wxEVT_ICONIZE, &wxCamBox::OnIconize, this);
  Bind(wxEVT_ACTIVATE, &wxCamBox::OnActivate, this);
  SetMinSize(wxSize(128, 136));
  lastActivity_ = clock_->Now();
}

void wxCamBox::AddControl(ControlDescriptor& record, wxSizer* row) {
  const wxSize size(record.width, record.height);
  switch (record.kind) {
    case ControlDescriptor::kStaticText:
      statusText_ = new wxStaticText(controlPanel_, record.id, wxString::FromUTF8(record.label), wxDefaultPosition,
                                     size, wxALIGN_CENTRE, "staticText");
      statusText_->SetFont(SharedBoldFont());
      record.window = statusText_;
      row->Add(statusText_, 0, wxFIXED_MINSIZE, 0);
      break;
    case ControlDescriptor::kButton:
      record.window = new wxButton(controlPanel_, record.id, wxString::FromUTF8(record.label), wxDefaultPosition, size,
                                   0, wxDefaultValidator, "button");
      Bind(wxEVT_BUTTON, &wxCamBox::OnButton, this, record.id);
      row->Add(record.window, 0, wxFIXED_MINSIZE, 0);
      break;
    case ControlDescriptor::kBitmapButton:
      if (record.image == nullptr) break;
      record.window = new wxBitmapButton(controlPanel_, record.id, wxBitmap(record.image), wxDefaultPosition, size,
                                         wxBORDER_NONE, wxDefaultValidator, "button");
      record.window->SetBackgroundColour(*wxWHITE);
      Bind(wxEVT_BUTTON, &wxCamBox::OnButton, this, record.id);
      row->Add(record.window, 0, wxFIXED_MINSIZE, 0);
      break;
    case ControlDescriptor::kSlider: {
      record.window = new wxSlider(controlPanel_, record.id, record.sliderValue, record.sliderMinimum,
                                   record.sliderMaximum, wxDefaultPosition, size, wxSL_HORIZONTAL,
                                   wxDefaultValidator, "slider");
      // A slider thinner than the toolkit can draw would not show at all.
      const wxSize shown(size.GetWidth(), std::max(size.GetHeight(), record.window->GetBestSize().GetHeight()));
      record.window->SetMinSize(shown);
      record.window->SetMaxSize(shown);
      record.window->SetSize(shown);
      Bind(wxEVT_SLIDER, &wxCamBox::OnSlider, this, record.id);
      row->Add(record.window, 0, wxEXPAND, 0);
      break;
    }
    default:
      break;
  }
}

const ControlDescriptor* wxCamBox::FindReporter(const wxObject* source) const {
  for (const ControlDescriptor& record : descriptors_)
    if (record.window == source && record.callback != nullptr && record.context != nullptr) return &record;
  return nullptr;
}

void wxCamBox::MarkActivity() {
  activity_ = true;
  lastActivity_ = clock_->Now();
}

void wxCamBox::OnButton(wxCommandEvent& event) {
  MarkActivity();
  if (const ControlDescriptor* record = FindReporter(event.GetEventObject())) record->callback(record->context, 0);
}

void wxCamBox::OnSlider(wxCommandEvent& event) {
  MarkActivity();
  if (const ControlDescriptor* record = FindReporter(event.GetEventObject()))
    record->callback(record->context, event.GetInt());
}

void wxCamBox::OnActivity(wxMouseEvent& event) {
  MarkActivity();
  event.Skip();
}

void wxCamBox::OnIconize(wxIconizeEvent& event) {
  minimised_ = event.IsIconized();
  MarkActivity();
  RefreshIfVisible();
  event.Skip();
}

void wxCamBox::OnActivate(wxActivateEvent& event) {
  MarkActivity();
  RefreshIfVisible();
  event.Skip();
}

void wxCamBox::OnClose(wxCloseEvent& event) {
  // Only hidden: the owner may still draw into it or destroy it later.
  if (event.CanVeto()) event.Veto();
  const bool wasOpen = open_;
  open_ = false;
  if (wasOpen && onClose_ != nullptr && closeContext_ != nullptr) onClose_(closeContext_, 0);
  Hide();
}

void wxCamBox::ForgetCallbacks() {
  onClose_ = nullptr;
  closeContext_ = nullptr;
  for (ControlDescriptor& record : descriptors_) {
    record.callback = nullptr;
    record.context = nullptr;
  }
}

void wxCamBox::SetStatusText(const wxString& text, int /*number*/) {
  if (statusText_ != nullptr) statusText_->SetLabel(text);
}

void wxCamBox::RefreshIfVisible() {
  if (!IsIconized() && IsShown()) videoPanel_->Redraw(true);
}

void wxCamBox::Minimize() {
  Iconize(true);
  videoPanel_->ForgetPicture();
  RefreshIfVisible();
}

void wxCamBox::Restore() {
  Iconize(false);
  videoPanel_->ForgetPicture();
  RefreshIfVisible();
}

bool wxCamBox::IsIdle(bool clear) {
  if (clock_->Now() - lastActivity_ < kIdleSeconds) return false;
  const bool idle = activity_ || IsActive();
  if (clear) activity_ = false;
  return idle;
}
