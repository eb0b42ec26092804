#pragma once
// A panel that shows one picture stretched to the panel's size. The scaled
// copy is kept, so the picture is scaled again only when the size changed.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <cstdint>
#include <memory>

class wxDC;

class wxImagePanel : public wxPanel {
 public:
  // `xpmData` is the picture in XPM form; it must outlive the panel.
  wxImagePanel(wxWindow* parent, const char* const* xpmData);

  // Draws the picture over the whole of `dc`.
  void Render(wxDC& dc);

  // The size the kept scaled copy was made for; -1 before the first drawing.
  int32_t CachedWidth() const { return cachedWidth_; }
  int32_t CachedHeight() const { return cachedHeight_; }
  const wxBitmap& ScaledBitmap() const { return bitmap_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  std::unique_ptr<wxImage> image_;
  wxBitmap bitmap_;
  int32_t cachedWidth_ = -1;
  int32_t cachedHeight_ = -1;

  wxDECLARE_EVENT_TABLE();
};
