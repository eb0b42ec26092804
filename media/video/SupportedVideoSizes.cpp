#include "media/video/SupportedVideoSizes.h"

namespace {

struct VideoSize {
  int width;
  int height;
};

constexpr VideoSize kSupportedSizes[] = {{128, 96},  {176, 144}, {352, 288}, {704, 576},
                                         {704, 480}, {320, 240}, {640, 480}, {640, 240}};

}  // namespace

bool IsSupportedVideoSize(int width, int height) {
  for (const VideoSize& size : kSupportedSizes)
    if (size.width == width && size.height == height) return true;
  return false;
}
