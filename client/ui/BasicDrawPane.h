#pragma once
// A panel that paints through one render operation, and clears its ground
// only while its clear count is above zero (so a steady video does not flicker).

#include <wx/colour.h>
#include <wx/panel.h>

class wxDC;

class BasicDrawPane : public wxPanel {
 public:
  explicit BasicDrawPane(wxWindow* parent);

  virtual void Render(wxDC& dc) = 0;
  virtual int RefreshPane() = 0;
  // Renders at once.
  void PaintNow();

 protected:
  int clearCount_ = 1;
  const wxColour* background_ = wxWHITE;  // a stock colour

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
};
