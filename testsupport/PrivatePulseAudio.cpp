#include "testsupport/PrivatePulseAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testsupport/TestSupport.h"

PrivatePulseAudio::PrivatePulseAudio() {
  char pattern[] = "/tmp/vistrel-pulse-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + folder_ + "/pulse/native").c_str(), 1);
  pid_ = fork();
  if (pid_ == 0) {
    const int log = open((folder_ + "/daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    setenv("HOME", folder_.c_str(), 1);  // its cookie and state stay in the folder
    unsetenv("PULSE_SERVER");
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
           "--use-pid-file=no", "--load=module-native-protocol-unix auth-anonymous=1",
           "--load=module-null-sink sink_name=nullsink norewinds=1",
           "--load=module-null-source source_name=nullsrc", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
    ready_ = Run("pactl info >/dev/null 2>&1") == 0;
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PrivatePulseAudio::~PrivatePulseAudio() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

int PrivatePulseAudio::Run(const std::string& command) const {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double PrivatePulseAudio::StreamBufferMs(const std::string& kind, const std::string& listing) const {
  if (Run("pactl list " + kind + " > " + listing) != 0) return -1;
  const std::string text = ReadWholeFile(listing);
  const std::string field = "Buffer Latency: ";
  const size_t at = text.find(field);
  return at == std::string::npos ? -1 : std::stod(text.substr(at + field.size())) / 1000;
}

void PointSoundAtMissingServer() { setenv("PULSE_SERVER", "unix:/nonexistent/vistrel-no-sound/native", 1); }
