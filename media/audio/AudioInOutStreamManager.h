#pragma once
// The client's audio engine. It owns the sound devices, the sending speech
// codec and the echo module. Sending: every captured chunk of 480 samples
// gets the microphone gain, echo cancellation and two 30 ms frames, packed
// with the previous pair as redundancy into an audio packet (AudioPacket.h)
// that waits as a job for the controller; each packet leaves one video sync
// token, which paces the video encoder. During a barge-in with a recorded
// prompt the prompt is sent in place of the microphone, once.
//
// Receiving: on every renderer pass the received packets go to one stream
// unit per sender (AudioStreamUnit.h), units silent for 5 s are dropped,
// each unit's two 30 ms frames are mixed, and the mix, after the speaker
// gain and any local barge-in prompt, goes to the renderer.
//
// Threads: the capture thread runs OnCapturedChunk (coding, packing, the
// frame list, the redundancy history, the prompt walk); the renderer thread
// runs the fetch and played callbacks and alone touches the stream units;
// the controller's manager thread starts and stops the streams, takes the
// outgoing packets and hands in received ones; the barge-in thread writes
// the barge-in state and zeroes the prompt's play offset. Everything that crosses
// threads is an atomic, a locked list or copied under a lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"
#include "common/base/LogPathHolder.h"
#include "media/audio/AudioEchoCancelModule.h"
#include "media/audio/AudioFrameSlot.h"
#include "media/audio/AudioRecordBase.h"
#include "media/audio/AudioRendererBase.h"

class AudioRecorder;
class AudioRenderer;
class AudioStreamUnit;
class PlatformSoundSubSystem;
class SpeechCodec;

// The gain factor of a volume in percent: 0 gives 0.01, 100 gives 2.0, any
// other value percent / 100 x 1.99.
float VolumePercentToGain(int percent);

// The byte offset of the local prompt's next frame. The barge-in thread
// zeroes it when a barge-in starts; the renderer thread advances it.
extern std::atomic<int32_t> gPromptPlayOffset;

class AudioInOutStreamManager {
 public:
  static constexpr int kChunkSamples = 480;
  static constexpr int kRedundancy = 1;
  static constexpr int kStreamFrameSamples = 240;
  // At most one video frame waits per audio packet, with this backlog.
  static constexpr size_t kVideoSyncBacklog = 14;
  static constexpr std::chrono::milliseconds kPromptPacketPeriod{60};

  AudioInOutStreamManager();
  virtual ~AudioInOutStreamManager();
  AudioInOutStreamManager(const AudioInOutStreamManager&) = delete;
  AudioInOutStreamManager& operator=(const AudioInOutStreamManager&) = delete;

  // Allocates the components, initialises the sound library and starts the
  // device threads; an allocation failure ends the process (-1). Returns 1.
  int InitAlloc(const std::string& logPath);
  // Ends the devices, the codec, the echo module and the sound library; once.
  void Close();
  // The log path changes at log rotation while the engine's threads log;
  // every writer of the engine (devices, stream units) reads it from one
  // holder, so all follow the rotation.
  void SetLogPath(const std::string& logPath);
  std::string LogPath() const;

  bool StartRecording();
  void StopRecording();
  bool StartPlaying();
  void StopPlaying();
  std::string GetRecorderError() const;
  std::string GetRendererError() const;

  void SetMicGain(float gain);
  void SetMicrophoneOn(bool on);
  bool IsMicrophoneMuted() const;
  void SetSpeakerGain(float gain);
  float MicGain() const { return micGain_.load(); }
  float SpeakerGain() const { return speakerGain_.load(); }
  // Scales the samples by `gain`, truncated toward zero and saturated; only
  // once a gain has been set.
  void ApplyGain(int16_t* samples, int count, float gain) const;

  void SetEchoCancellation(int on, const std::string& logPath);
  // AudioEchoCancelModule::kActive while the canceller runs, else kDisabled.
  uint8_t EchoCancellationStatus() const;
  // Zeroes the call's counters and resets the echo module.
  void ResetEchoCanceller();

  // Moves every queued outgoing packet to `destination` (their buffers with
  // them).
  void TakeOutgoingPackets(std::list<job_unit_context>& destination);
  // Called on the capture thread once new packets wait for TakeOutgoingPackets.
  // Set it before recording starts.
  void SetPacketsReadyHook(std::function<void()> hook) { packetsReady_ = std::move(hook); }
  // Takes over every received packet of `source`, which is left empty.
  void AddIncomingPackets(std::list<job_unit_context>& source);
  // The sending clock in ms: 30 more for every frame packed; runs on across
  // calls.
  uint32_t GetAudioTimestamp() const { return audioTimestamp_.load(); }
  int GetAudioFrameMs() const;
  bool PopVideoSyncToken();
  void LogAudioStatistics(uint32_t sessionId, float seconds, const std::string& logPath);

  // The barge-in prompt. The engine keeps its own copy of the `bytes` bytes
  // of samples, so the caller may free its buffer at once; the copy lives
  // while the engine still sends or plays it. Ending it drops the engine's
  // hold.
  void SetBargeInPrompt(const int16_t* samples, int32_t bytes);
  void EndBargeInPrompt();
  std::shared_ptr<const std::vector<uint8_t>> BargeInPrompt() const;
  // How the prompt walk waits for the next packet's time (tests replace it).
  void SetPromptPacer(std::function<void(std::chrono::steady_clock::time_point)> pacer);
  // "Now" in whole seconds for the stream units: when a packet was taken
  // in, and how long a sender has been silent (tests replace it). Set it
  // before playing starts.
  void SetSecondsClock(std::function<int64_t()> clock);

  // Written by the barge-in thread, read by the capture and renderer threads.
  std::atomic<uint8_t> mBargeInPromptSent{0};
  std::atomic<uint8_t> mBargeInActive{0};
  std::atomic<uint16_t> mBargeInKind{0};
  std::atomic<uint8_t> mBargeInHasPrompt{0};
  std::atomic<uint8_t> mBargeInMuteRemote{0};

  // The device callbacks; `manager` is the engine.
  static void OnCapturedChunk(const AudioChunk& chunk, int16_t* samples, int sampleCount, void* manager);
  static void OnFetchFrames(void* manager, RenderFrameQueue& frames);
  static void OnPlayedFrame(void* manager, std::unique_ptr<PlayedFrame> frame);

 protected:
  void CaptureChunk(const AudioChunk& chunk);
  void EncodeChunk(int16_t* pcm, int sampleCount);
  void SendInjectedAudio(int16_t* pcm, int sampleCount);
  void Packetize();
  bool BargeInWithPromptRuns() const;

  // The renderer pass (AudioInOutStreamManagerPlayback.cpp).
  void FetchFrames(RenderFrameQueue& frames);
  void ReceiveIncoming();
  void SuperviseAndMix();
  void DeliverMixedFrames(RenderFrameQueue& frames);
  void DeliverWithInjection(RenderFrameQueue& frames);

  std::atomic<bool> recording_{false};
  std::atomic<bool> playing_{false};

 private:
  const std::shared_ptr<LogPathHolder> logPath_ = std::make_shared<LogPathHolder>();
  std::unique_ptr<PlatformSoundSubSystem> soundSubSystem_;
  std::unique_ptr<AudioRecorder> recorder_;
  std::unique_ptr<AudioRenderer> renderer_;
  std::unique_ptr<SpeechCodec> codec_;
  std::unique_ptr<AudioEchoCancelModule> echo_;
  LockedJobList<job_unit_context> incoming_;
  LockedJobList<job_unit_context> outgoing_;
  // Capture thread only.
  AudioFrameList encodedFrames_;
  AudioFrameSlot history_[2];
  std::unique_ptr<int16_t[]> pcm_;
  std::shared_ptr<const std::vector<uint8_t>> prompt_;  // std::atomic_load / atomic_store
  std::function<void(std::chrono::steady_clock::time_point)> promptPacer_;
  std::function<int64_t()> secondsClock_;
  std::function<void()> packetsReady_;
  // Renderer thread only.
  struct MixedFrames {
    int16_t frames[2][kStreamFrameSamples];
  };
  std::map<uint32_t, std::unique_ptr<AudioStreamUnit>> units_;
  std::list<MixedFrames> mixedFrames_;

  std::atomic<uint32_t> packetsBuilt_{0};
  std::atomic<uint32_t> packetsReceived_{0};
  std::atomic<uint32_t> bytesReceived_{0};
  std::atomic<uint32_t> simulatedLoss_{0};
  std::atomic<uint32_t> fetchPasses_{0};
  std::atomic<uint32_t> audioTimestamp_{0};
  std::atomic<float> micGain_{1.0f};
  std::atomic<float> speakerGain_{1.0f};
  std::atomic<bool> gainChanged_{false};
  std::mutex syncedVideoMutex_;
  size_t videoSyncTokens_ = 0;
};
