#pragma once
// Keeps the sound server's playback stream through an underrun.
//
// On Linux PortAudio reaches a PulseAudio server through ALSA's pulse plugin.
// When the server runs out of a stream's audio (the device thread was not
// scheduled in time, as on a loaded machine), the plugin by default reports
// an xrun to ALSA; PortAudio recovers by preparing the device anew, and the
// plugin's prepare closes the server's stream and opens another. The audio
// queued in the server is dropped with it, and the new stream plays only once
// its buffer has filled again, so each underrun costs more silence than the
// stall that caused it. With the plugin's "handle_underrun" off the server
// plays silence over the gap and the same stream goes on as soon as audio
// comes again.

// Turns the plugin's underrun handling off for ALSA's default device, when
// that device is the pulse plugin, in this process's ALSA configuration (no
// file is written). Call before PortAudio starts, while no other thread opens
// a sound device: ALSA keeps the setting until PortAudio ends or a
// configuration file changes. True when the setting was made.
bool KeepPlaybackStreamThroughUnderruns();
