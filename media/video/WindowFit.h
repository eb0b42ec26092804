#pragma once
// Picture sizes that fit a window of a given height, for the remote screens.

// The largest multiple of 36 that is at least 144 and at most `height`
// becomes the height (0 below 144); the width is height x 11 / 9, truncated.
void FitSizeTo11x9(int& height, int& width);
// The same with multiples of 24, at least 96, and width = height x 4 / 3.
void FitSizeTo4x3(int& height, int& width);
