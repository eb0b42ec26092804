#pragma once
// The camera's test pattern: colour bars with a grey block that moves, 640 x
// 480, 3 bytes per pixel (B, G, R). Frame n is a pure function of n, so tests
// and benchmarks make the same frames as the synthetic camera.

#include <cstddef>
#include <cstdint>

constexpr int kTestPatternWidth = 640;
constexpr int kTestPatternHeight = 480;
constexpr size_t kTestPatternBytes = static_cast<size_t>(kTestPatternWidth) * kTestPatternHeight * 3;
constexpr int kTestPatternFramesPerSecond = 30;

// Frame n's time in milliseconds, at kTestPatternFramesPerSecond.
constexpr int64_t TestPatternFrameMs(uint64_t n) {
  return static_cast<int64_t>(n * 1000 / kTestPatternFramesPerSecond);
}

// Writes frame `n` into `bgr`, which holds kTestPatternBytes. Consecutive
// frames always differ.
void DrawTestPatternFrame(uint64_t n, uint8_t* bgr);
// Turns `bgr`, which holds frame `previous`, into frame `n` by repainting
// only where the block was and where it goes: a camera source at 30 frames
// a second need not write the whole picture every time.
void MoveTestPatternBlock(uint64_t previous, uint64_t n, uint8_t* bgr);
