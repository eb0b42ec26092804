#include "client/ui/DrawPosition.h"

namespace {

// Integer divisions truncate toward zero, also for frames wider than the panel.
int CentredOffset(int panel, int frame) { return panel / 2 - (frame + 2) / 2 + 1; }

}  // namespace

DrawPosition CentredDrawPosition(int panelWidth, int panelHeight, int frameWidth, int frameHeight) {
  return {CentredOffset(panelWidth, frameWidth), CentredOffset(panelHeight, frameHeight)};
}
