#include "media/audio/SoundLibraryDiagnostics.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>

#include "common/base/Log.h"

namespace {

// ALSA's own handler writes "ALSA lib <file>:<line>:(<function>) <text>" and,
// for an error number, ": <its text>"; the log gets the same words.
void OnAlsaDiagnostic(const char* file, int line, const char* function, int error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string entry = std::string("ALSA lib ") + (file != nullptr ? file : "?") + ":" + std::to_string(line) + ":(" +
                      (function != nullptr ? function : "?") + ") " + text;
  if (error != 0) entry += std::string(": ") + snd_strerror(error);
  SoundLibraryDiagnostics::Process().Report(entry);
}

void OnJackDiagnostic(const char* text) {
  SoundLibraryDiagnostics::Process().Report(std::string("JACK: ") + (text != nullptr ? text : ""));
}

std::string WithoutTrailingNewlines(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

SoundLibraryDiagnostics& SoundLibraryDiagnostics::Process() {
  // Never destroyed: a library thread may still report while the process
  // ends.
  static auto* const instance = new SoundLibraryDiagnostics();
  return *instance;
}

void SoundLibraryDiagnostics::TakeOverLibraryOutput() {
  snd_lib_error_set_handler(&OnAlsaDiagnostic);
  jack_set_error_function(&OnJackDiagnostic);
  jack_set_info_function(&OnJackDiagnostic);
}

void SoundLibraryDiagnostics::SetLogPath(const std::string& logPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = logPath;
}

void SoundLibraryDiagnostics::Report(const std::string& line) {
  const std::string text = WithoutTrailingNewlines(line);
  std::lock_guard<std::mutex> lock(mutex_);
  if (cutOff_ || written_.count(text) != 0) return;
  if (written_.size() == kMaxDistinctLines) {
    cutOff_ = true;
    LogToFile("a+", logPath_, "Sound library: further diagnostics are not logged");
    return;
  }
  written_.insert(text);
  LogToFile("a+", logPath_, "Sound library: %s", text.c_str());
}
