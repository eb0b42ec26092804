#include "media/video/WindowFit.h"

namespace {

void FitSize(int step, int smallest, int widthRatio, int heightRatio, int& height, int& width) {
  height = height < smallest ? 0 : height / step * step;
  width = height * widthRatio / heightRatio;
}

}  // namespace

void FitSizeTo11x9(int& height, int& width) { FitSize(36, 144, 11, 9, height, width); }

void FitSizeTo4x3(int& height, int& width) { FitSize(24, 96, 4, 3, height, width); }
