#pragma once
// The frame sizes that the client encodes and accepts from a peer.

// True for 128 x 96, 176 x 144, 352 x 288, 704 x 576, 704 x 480, 320 x 240,
// 640 x 480 and 640 x 240; false for every other size.
bool IsSupportedVideoSize(int width, int height);
