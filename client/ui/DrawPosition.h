#pragma once
// Where a video panel draws a frame: centred, with the panel's own rounding,
// and cut at the edges when the frame is larger than the panel (no scaling).

struct DrawPosition {
  int x;
  int y;
};

DrawPosition CentredDrawPosition(int panelWidth, int panelHeight, int frameWidth, int frameHeight);
