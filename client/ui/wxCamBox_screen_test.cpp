#include "client/ui/wxCamBox.h"

#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <vector>

#include "client/ui/wxCamPanel.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/client/ui/ScreenTestSupport.h"

namespace {

const char* const kTinyImage[] = {"2 2 1 1", ". c #000000", "..", ".."};

struct Report {
  void* context;
  int32_t value;
};
std::vector<Report> reports;

void Record(void* context, int32_t value) { reports.push_back({context, value}); }

class CamBoxTest : public testing::Test {
 protected:
  void SetUp() override { reports.clear(); }
  void TearDown() override {
    if (box_ != nullptr) box_->Destroy();
  }
  wxCamBox* Build(const ControlDescriptorList* controls) {
    box_ = new wxCamBox("Remote", wxDefaultPosition, wxSize(352, 288), wxDEFAULT_FRAME_STYLE, &Record, &closeContext_,
                        controls, clock_);
    return box_;
  }

  int closeContext_ = 0;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1700000000);
  wxCamBox* box_ = nullptr;
};

TEST_F(CamBoxTest, ControlsAndSpacersFollowTheDescriptors) {
  struct Case {
    const char* const* image;
    size_t rowItems;
  };
  for (const Case& c : {Case{kTinyImage, 5}, Case{nullptr, 4}}) {
    ControlDescriptorList controls;
    AddControlDescriptor(controls, 3, ControlDescriptor::kSlider, "Vol", 110, 28, "", nullptr, &Record, this);
    AddControlDescriptor(controls, 4, ControlDescriptor::kStaticText, "00:00:00", 80, 28, "", nullptr, nullptr,
                         nullptr);
    AddControlDescriptor(controls, 5, ControlDescriptor::kBitmapButton, "Close", 28, 28, "stop.xpm", c.image, &Record,
                         this);
    wxCamBox* box = Build(&controls);
    const ControlDescriptorList& made = box->Descriptors();
    EXPECT_NE(dynamic_cast<wxSlider*>(made[0].window), nullptr);
    EXPECT_NE(dynamic_cast<wxStaticText*>(made[1].window), nullptr);
    EXPECT_EQ(made[2].window != nullptr, c.image != nullptr);
    EXPECT_EQ(controls[0].window, nullptr);  // the owner's list stays as it was
    const wxSizerItemList& items = box->ControlPanel()->GetSizer()->GetChildren();
    ASSERT_EQ(items.size(), c.rowItems);
    EXPECT_TRUE(items[1]->IsSpacer());
    EXPECT_TRUE(items[3]->IsSpacer());
    box->Destroy();
    box_ = nullptr;
  }
}

TEST_F(CamBoxTest, TheStatusTextIsTheLastStaticText) {
  ControlDescriptorList controls;
  AddControlDescriptor(controls, 4, ControlDescriptor::kStaticText, "first", 80, 28, "", nullptr, nullptr, nullptr);
  AddControlDescriptor(controls, 6, ControlDescriptor::kStaticText, "second", 80, 28, "", nullptr, nullptr, nullptr);
  wxCamBox* box = Build(&controls);
  EXPECT_EQ(box->StatusText(), box->Descriptors()[1].window);
  box->SetStatusText("00:01:02");
  EXPECT_EQ(box->StatusText()->GetLabel(), "00:01:02");
  EXPECT_EQ(static_cast<wxStaticText*>(box->Descriptors()[0].window)->GetLabel(), "first");

  wxCamBox* plain = new wxCamBox("Plain", wxDefaultPosition, wxSize(200, 184), wxDEFAULT_FRAME_STYLE, nullptr, nullptr,
                                 nullptr);
  plain->SetStatusText("ignored");  // no static text: nothing happens
  EXPECT_EQ(plain->StatusText(), nullptr);
  plain->Destroy();
}

TEST_F(CamBoxTest, ControlsReportOnlyWithCallbackAndContext) {
  int sliderContext = 0;
  ControlDescriptorList controls;
  AddControlDescriptor(controls, 3, ControlDescriptor::kSlider, "Vol", 110, 28, "", nullptr, &Record, &sliderContext);
  AddControlDescriptor(controls, 7, ControlDescriptor::kButton, "Go", 40, 28, "", nullptr, &Record, nullptr);
  AddControlDescriptor(controls, 8, ControlDescriptor::kButton, "Stop", 40, 28, "", nullptr, &Record, this);
  wxCamBox* box = Build(&controls);
  const ControlDescriptorList& made = box->Descriptors();
  static_cast<wxSlider*>(made[0].window)->SetValue(73);
  Click(made[0].window, wxEVT_SLIDER, 73);
  Click(made[1].window);  // no context: nothing reported
  Click(made[2].window);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].context, &sliderContext);
  EXPECT_EQ(reports[0].value, 73);
  EXPECT_EQ(reports[1].context, this);
  EXPECT_EQ(reports[1].value, 0);
}

TEST_F(CamBoxTest, IdleOnlyAfterSixQuietSecondsAndAnyControlCountsAsActivity) {
  ControlDescriptorList controls;
  AddControlDescriptor(controls, 7, ControlDescriptor::kButton, "Go", 40, 28, "", nullptr, &Record, nullptr);
  wxCamBox* box = Build(&controls);
  const time_t built = clock_->Now();
  clock_->Set(built + 5);
  EXPECT_FALSE(box->IsIdle(true));  // too early, and the flag stays
  clock_->Set(built + 6);
  EXPECT_TRUE(box->IsIdle(true));  // the activity of the construction
  EXPECT_EQ(box->IsIdle(false), box->IsActive());

  Click(box->Descriptors()[0].window);  // reports nothing, yet counts
  EXPECT_FALSE(box->IsIdle(false));
  clock_->Set(built + 12);
  EXPECT_TRUE(box->IsIdle(false));
}

TEST_F(CamBoxTest, TheCloseBoxHidesTheWindowAndReportsOnce) {
  wxCamBox* box = Build(nullptr);
  box->Show();
  EXPECT_TRUE(box->IsOpen());
  EXPECT_FALSE(box->Close());  // vetoed: the window stays
  EXPECT_FALSE(box->IsShown());
  EXPECT_FALSE(box->IsOpen());
  box->Show();
  box->Close();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].context, &closeContext_);
  EXPECT_EQ(reports[0].value, 0);
  EXPECT_FALSE(box->IsBeingDeleted());
}

TEST_F(CamBoxTest, APanelWithoutAFrameDoesNotRefresh) {
  wxCamBox* box = Build(nullptr);
  box->Show();
  wxCamPanel* panel = box->VideoPanel();
  EXPECT_EQ(panel->RefreshPane(), -1);
  const uint8_t pixels[2 * 2 * 3] = {};
  panel->ShowPicture(pixels, 2, 2, 2, 2);
  EXPECT_EQ(panel->RefreshPane(), 1);
  panel->ShowPicture(pixels, 2, 2, 0, 2);
  EXPECT_EQ(panel->RefreshPane(), -1);
  panel->ShowPicture(pixels, 2, 2, 2, 2);
  box->Minimize();
  EXPECT_FALSE(panel->HasPicture());  // minimising forgets the frame
}

}  // namespace
