#pragma once
// The device the call's playback stream opens, so that the sound server keeps
// one stream for the whole call.
//
// On Linux PortAudio reaches a PulseAudio server through ALSA's pulse plugin.
// When the server runs out of a stream's audio (the device thread was not
// scheduled in time, as on a loaded machine), the plugin by default reports an
// xrun; PortAudio recovers by preparing the device anew, and the plugin's
// prepare closes the server's stream and opens another. The audio queued in
// the server goes with it, and the new stream plays only once its start
// threshold has filled, so each underrun costs more silence than the stall
// that caused it. The call's device is a copy of the default device's
// definition with the plugin's "handle_underrun" off: the server plays silence
// over the gap and the same stream goes on as soon as audio comes again.
//
// Sound files keep the default device as it is. Their streams have periods
// of about 9 ms, and on a loaded machine the second one often comes after the
// first has played: a stream kept through that underrun was heard with a few
// ms of the sound's start missing, where a new stream only starts it later.

// Defines the call's playback device in this process's ALSA configuration
// (no file is written) when ALSA's default device is the pulse plugin, and
// returns its name; null when there is no such default (no sound server,
// another kind of device), and the call then plays to the default device.
// Calling it again keeps the definition it made. ALSA drops it when PortAudio
// ends or a configuration file changes; the next call defines it anew. Call
// under SoundStreamLock: ALSA reads its configuration as devices are opened.
const char* DefineCallPlaybackDevice();
