#include "media/audio/PlatformSoundSubSystem.h"

#include <portaudio.h>

#include "media/audio/SoundLibraryDiagnostics.h"
#include "media/audio/SoundStreams.h"

bool PlatformSoundSubSystem::Initialize() {
  if (initialised_) return true;
  SoundLibraryDiagnostics::TakeOverLibraryOutput();
  const PaError error = Pa_Initialize();
  if (error != paNoError) {
    LogSoundLibraryError(logPath_, error, std::string("Error message: ") + Pa_GetErrorText(error) + "\n");
    return false;
  }
  initialised_ = true;
  return true;
}

void PlatformSoundSubSystem::Terminate() {
  if (!initialised_) return;
  Pa_Terminate();
  initialised_ = false;
}
