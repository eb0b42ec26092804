#include "media/video/CameraFramePool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CameraFramePool, FramesLetGoAreHandedOutAgainWithTheirPicture) {
  CameraFramePool pool;
  const CameraFrame* first = nullptr;
  {
    std::shared_ptr<CameraFrame> frame = pool.Acquire(4, 2);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixels.size(), 4u * 2 * 3);
    EXPECT_EQ(frame->number, CameraFrame::kUnnumbered);
    frame->pixels[0] = 7;
    frame->number = 12;
    first = frame.get();
  }
  std::shared_ptr<CameraFrame> again = pool.Acquire(4, 2);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->number, 12u);
  EXPECT_EQ(again->pixels[0], 7);
  EXPECT_EQ(pool.Allocations(), 1u);
}

TEST(CameraFramePool, OnlyFramesHeldAtOnceCostAnAllocation) {
  CameraFramePool pool;
  SharedCameraFrame waiting;
  SharedCameraFrame encoding;
  for (int n = 0; n < 300; ++n) {
    std::shared_ptr<CameraFrame> frame = pool.Acquire(640, 480);
    ASSERT_NE(frame, nullptr);
    waiting = frame;
    if (n % 2 == 0) encoding = waiting;
  }
  // The one being filled, the one waiting and the one being encoded.
  EXPECT_EQ(pool.Allocations(), 3u);
}

TEST(CameraFramePool, AnotherSizeIsAllocatedAnewAndHoldsNoPicture) {
  CameraFramePool pool;
  pool.Acquire(640, 480)->number = 1;
  std::shared_ptr<CameraFrame> frame = pool.Acquire(480, 640);  // the same bytes, another shape
  EXPECT_EQ(frame->number, CameraFrame::kUnnumbered);
  EXPECT_EQ(pool.Allocations(), 1u);
  frame.reset();
  frame = pool.Acquire(352, 288);
  EXPECT_EQ(frame->pixels.size(), 352u * 288 * 3);
  EXPECT_EQ(frame->number, CameraFrame::kUnnumbered);
  EXPECT_EQ(pool.Allocations(), 2u);
  EXPECT_EQ(pool.Acquire(0, 480), nullptr);
}

TEST(CameraFramePool, FramesMayOutliveThePoolAndBeLetGoOnAnyThread) {
  std::vector<SharedCameraFrame> kept;
  {
    CameraFramePool pool;
    for (int n = 0; n < 4; ++n) kept.push_back(pool.Acquire(8, 8));
    std::thread other([&kept] { kept.pop_back(); });
    other.join();
    EXPECT_NE(pool.Acquire(8, 8), nullptr);
  }
  kept.clear();  // the sanitizer build tells of a leak or a use after free
}

}  // namespace
