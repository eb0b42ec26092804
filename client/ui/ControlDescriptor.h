#pragma once
// One control of a camera window, described by the window's owner and turned
// into a widget by wxCamBox. The window keeps its own copy of the list.

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

// A control's report: a button gives 0, a slider its new value.
using ControlCallback = void (*)(void* context, int32_t value);

struct ControlDescriptor {
  enum Kind : int32_t { kStaticText = 0, kButton = 1, kBitmapButton = 2, kSlider = 3 };

  int32_t id = 0;
  int32_t kind = kStaticText;  // any other value creates no control
  std::string label;
  std::string imageName;               // informative; the picture is `image`
  const char* const* image = nullptr;  // compiled-in XPM data of a bitmap button
  ControlCallback callback = nullptr;
  void* context = nullptr;  // not owned
  int32_t width = 20;
  int32_t height = 20;
  int32_t sliderMinimum = 0;
  int32_t sliderMaximum = 100;
  int32_t sliderValue = 50;
  wxWindow* window = nullptr;  // the control made from this record, once made
};

using ControlDescriptorList = std::vector<ControlDescriptor>;

// Appends a record with the defaults (20 x 20, slider 0 to 100 at 50) and the
// given fields.
ControlDescriptor& AddControlDescriptor(ControlDescriptorList& list, int32_t id, int32_t kind, const std::string& label,
                                        int32_t width, int32_t height, const std::string& imageName,
                                        const char* const* image, ControlCallback callback, void* context);
