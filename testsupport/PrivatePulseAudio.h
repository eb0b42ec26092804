#pragma once
// A PulseAudio daemon of the test's own: its own runtime folder, a null sink
// "nullsink" (norewinds=1, which the library's output needs) and a null
// source "nullsrc". The constructor points this process's sound clients (and
// the commands it runs) at it; the destructor ends it by its pid and removes
// the folder. Sound devices must be opened after the daemon is up.

#include <sys/types.h>

#include <string>

class PrivatePulseAudio {
 public:
  PrivatePulseAudio();
  ~PrivatePulseAudio();
  PrivatePulseAudio(const PrivatePulseAudio&) = delete;
  PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

  // True once the daemon answers.
  bool Ready() const { return ready_; }
  const std::string& Folder() const { return folder_; }
  // Runs a shell command against this daemon; its exit status.
  int Run(const std::string& command) const;
  // How much the daemon holds for its one stream of `kind` ("sink-inputs" or
  // "source-outputs"), in ms, as `pactl` lists it into the file `listing`; -1
  // when it lists none.
  double StreamBufferMs(const std::string& kind, const std::string& listing) const;

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Points this process's sound clients at a server socket that does not
// exist: the library then finds no device at all.
void PointSoundAtMissingServer();
