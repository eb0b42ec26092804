#pragma once
// The camera that the VISTREL_CAMERA setting names: "auto" (the V4L2 device
// /dev/video0 when it starts, else the test pattern), "synthetic" (the test
// pattern only), or a device path (that device only); `noisyPattern` puts
// camera-like noise on the test pattern. Making a source opens no device.

#include <memory>
#include <string>

#include "media/video/CameraFrameSource.h"

constexpr char kDefaultCameraDevice[] = "/dev/video0";

std::unique_ptr<CameraFrameSource> MakeCameraSource(const std::string& setting, bool noisyPattern,
                                                    const std::string& logPath);
