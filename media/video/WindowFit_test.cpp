#include "media/video/WindowFit.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowFit, FitsTheLargestStepNotAboveTheHeight) {
  const struct {
    void (*fit)(int&, int&);
    int height, fittedHeight, fittedWidth;
  } cases[] = {
      {FitSizeTo11x9, 143, 0, 0},   {FitSizeTo11x9, 144, 144, 176}, {FitSizeTo11x9, 179, 144, 176},
      {FitSizeTo11x9, 500, 468, 572}, {FitSizeTo11x9, -5, 0, 0},      {FitSizeTo4x3, 95, 0, 0},
      {FitSizeTo4x3, 96, 96, 128},  {FitSizeTo4x3, 500, 480, 640},  {FitSizeTo4x3, 480, 480, 640},
  };
  for (const auto& c : cases) {
    int height = c.height;
    int width = -1;
    c.fit(height, width);
    EXPECT_EQ(c.fittedHeight, height) << c.height;
    EXPECT_EQ(c.fittedWidth, width) << c.height;
  }
}

}  // namespace
