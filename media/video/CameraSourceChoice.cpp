#include "media/video/CameraSourceChoice.h"

#include "media/video/FallbackCameraSource.h"
#include "media/video/SyntheticCameraSource.h"
#include "media/video/V4L2CameraSource.h"

std::unique_ptr<CameraFrameSource> MakeCameraSource(const std::string& setting, bool noisyPattern,
                                                    const std::string& logPath) {
  if (setting == "synthetic") return std::make_unique<SyntheticCameraSource>(noisyPattern);
  if (setting == "auto" || setting.empty())
    return std::make_unique<FallbackCameraSource>(std::make_unique<V4L2CameraSource>(kDefaultCameraDevice, logPath),
                                                  kDefaultCameraDevice,
                                                  std::make_unique<SyntheticCameraSource>(noisyPattern), logPath);
  return std::make_unique<V4L2CameraSource>(setting, logPath);
}
