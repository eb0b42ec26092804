#pragma once
// What the sound devices share about the library's streams: the one lock
// under which streams are opened, started and closed (the library's stream set
// is not safe to change from two threads at once; the sound-file player takes
// it too), the parameters of the call's streams, the close under a watchdog
// and the three-line error report. Internal to media/audio.

#include <portaudio.h>

#include <mutex>
#include <string>

std::mutex& SoundStreamLock();

constexpr double kStreamSampleRate = 8000;
// Playback is called back every 20 ms, a third of the engine's 60 ms chunk:
// the host buffers a whole number of periods (the sound server's ALSA plugin
// no fewer than three), so shorter periods are what shortens the device's
// buffer. The renderer still writes one 60 ms block a pass, which three
// callbacks play.
constexpr unsigned long kPlaybackPeriodFrames = 160;
// Capture is called back once a chunk: the chunk is whole only when its last
// sample is in, so shorter periods would bring it no sooner, and each period
// wakes the sound server's client thread and the library's.
constexpr unsigned long kCapturePeriodFrames = 480;

// Opens the direction's default device: 1 channel, 16-bit, 8000 Hz, the
// direction's period a callback, the device's default low latency but no less
// than two periods, no clipping or dithering. Playback goes through the call's
// playback device, which keeps the server's stream through an underrun, where
// there is one. Call under SoundStreamLock with a device present.
PaError OpenCallStream(bool input, PaDeviceIndex device, PaStreamCallback* callback, void* owner, PaStream** stream);

// Closes `stream` (under SoundStreamLock) and clears it; a close that hangs
// for 60 s ends the process through the watchdog named `watchdogName`.
void CloseStreamWatched(PaStream*& stream, const char* watchdogName, const std::string& logPath);

// "An error occured while using the portaudio stream", the number, and
// `lastLine` as it is.
void LogSoundLibraryError(const std::string& logPath, int error, const std::string& lastLine);
