#pragma once
// The libraries under PortAudio (ALSA and JACK) print their own diagnostics on
// standard error: PortAudio probes every device and server at its start and
// at each stream open, and a machine without a sound server answers with about
// a hundred configuration errors that bury the program's own lines. Their
// handlers are taken over here: each distinct line goes to the main log once
// per process, none to the terminal. The audio engine, which owns the main
// log's path, points them there; until it does they go nowhere (a process
// that only plays sound files). PortAudio's own error codes are not touched:
// the device layer logs and reports a device that fails as before.

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

class SoundLibraryDiagnostics {
 public:
  // Enough for what one machine's configuration says; a library that keeps
  // finding new things to say is cut off after this many, with one notice.
  static constexpr size_t kMaxDistinctLines = 256;

  // The process's one instance, which the libraries' handlers write to.
  static SoundLibraryDiagnostics& Process();
  // Points ALSA's and JACK's handlers at the process's instance. Call before
  // PortAudio starts; calling it again is harmless.
  static void TakeOverLibraryOutput();

  void SetLogPath(const std::string& logPath);
  // Appends "Sound library: <line>" to the log unless that line was written
  // before.
  void Report(const std::string& line);

 private:
  std::mutex mutex_;
  std::string logPath_;
  std::set<std::string> written_;
  bool cutOff_ = false;
};
