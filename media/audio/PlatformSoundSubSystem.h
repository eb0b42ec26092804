#pragma once
// The sound library (PortAudio) for the whole process. Initialize may be
// called again; Terminate ends the library only when this object started it.
// The destructor leaves the library as it is: the owner calls Terminate.

#include <string>

class PlatformSoundSubSystem {
 public:
  explicit PlatformSoundSubSystem(const std::string& logPath) : logPath_(logPath) {}
  virtual ~PlatformSoundSubSystem() = default;
  PlatformSoundSubSystem(const PlatformSoundSubSystem&) = delete;
  PlatformSoundSubSystem& operator=(const PlatformSoundSubSystem&) = delete;

  // False, with the library's error in the log, when it cannot start.
  bool Initialize();
  void Terminate();

 private:
  std::string logPath_;
  bool initialised_ = false;
};
