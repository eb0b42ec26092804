#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "resources/updater_splash.xpm"
#include "updater/wxImagePanel.h"

namespace {

void RenderAt(wxImagePanel& panel, int width, int height) {
  wxBitmap target(width, height);
  wxMemoryDC dc(target);
  panel.Render(dc);
}

TEST(wxImagePanel, ScalesThePictureAgainOnlyWhenTheSizeChanged) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "panel test");
  auto* panel = new wxImagePanel(frame, updater_splash_xpm);
  EXPECT_EQ(panel->CachedWidth(), -1);

  RenderAt(*panel, 345, 220);
  EXPECT_EQ(panel->ScaledBitmap().GetSize(), wxSize(345, 220));
  const wxBitmap first = panel->ScaledBitmap();

  RenderAt(*panel, 345, 220);
  EXPECT_TRUE(panel->ScaledBitmap().IsSameAs(first)) << "same size, scaled again";

  RenderAt(*panel, 120, 80);
  EXPECT_FALSE(panel->ScaledBitmap().IsSameAs(first));
  EXPECT_EQ(panel->ScaledBitmap().GetSize(), wxSize(120, 80));
  EXPECT_EQ(panel->CachedWidth(), 120);
  EXPECT_EQ(panel->CachedHeight(), 80);
  frame->Destroy();
}

}  // namespace
