#include "media/audio/AudioInOutStreamManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "common/base/Log.h"
#include "common/base/ProcessExit.h"
#include "common/base/SecondsClock.h"
#include "media/audio/AudioPacket.h"
#include "media/audio/AudioRecorder.h"
#include "media/audio/AudioRenderer.h"
#include "media/audio/AudioStreamUnit.h"
#include "media/audio/PlatformSoundSubSystem.h"
#include "media/audio/SoundLibraryDiagnostics.h"
#include "media/audio/SpeechCodec.h"

namespace {

constexpr int kSampleRate = 8000;
constexpr int kCodecMode = 1;  // 30 ms frames
constexpr float kMutedGain = 0.01f;

}  // namespace

float VolumePercentToGain(int percent) {
  if (percent == 0) return 0.01f;
  if (percent == 100) return 2.0f;
  return static_cast<float>(percent) / 100.0f * 1.99f;
}

AudioInOutStreamManager::AudioInOutStreamManager()
    : promptPacer_([](std::chrono::steady_clock::time_point when) { std::this_thread::sleep_until(when); }),
      secondsClock_(&NowSeconds) {}

AudioInOutStreamManager::~AudioInOutStreamManager() { Close(); }

int AudioInOutStreamManager::InitAlloc(const std::string& logPath) {
  SetLogPath(logPath);
  audioTimestamp_.store(0);
  pcm_.reset(new (std::nothrow) int16_t[kChunkSamples]);
  echo_.reset(new (std::nothrow) AudioEchoCancelModule());
  soundSubSystem_.reset(new (std::nothrow) PlatformSoundSubSystem(logPath));
  recorder_.reset(new (std::nothrow) AudioRecorder());
  renderer_.reset(new (std::nothrow) AudioRenderer());
  codec_.reset(new (std::nothrow) SpeechCodec(kCodecMode));
  if (!pcm_ || !echo_ || !soundSubSystem_ || !recorder_ || !renderer_ || !codec_) {
    ReportSystemError("AudioInOutStreamManager::Init::Alloc", "", "", nullptr);
    LogToFile("a+", logPath, "\n AudioInOutStreamManager::Init::Alloc failed .Application will exit... \n");
    EndProcess(-1);
  }
  soundSubSystem_->Initialize();
  recorder_->Init(logPath_, kSampleRate, 16);
  renderer_->Init(logPath_, kSampleRate);
  echo_->Init(logPath);
  for (AudioFrameSlot& slot : history_) std::memset(slot.payload, 0, sizeof slot.payload);
  return 1;
}

void AudioInOutStreamManager::Close() {
  if (!soundSubSystem_) return;
  const std::string logPath = LogPath();
  LogToFile("a+", logPath, "--------------- CLOSING AudioInOutStreamManager: START -----------\n");
  recording_.store(false);
  playing_.store(false);
  const bool captureEnded = recorder_->Close();
  recorder_.reset();
  renderer_->Close();
  renderer_.reset();
  // A capture thread that did not leave may still be coding: it keeps the codec.
  if (captureEnded) {
    codec_.reset();
  } else {
    codec_.release();
  }
  echo_->Release();
  soundSubSystem_->Terminate();
  soundSubSystem_.reset();
  LogToFile("a+", logPath, "--------------- CLOSING AudioInOutStreamManager: END -----------\n");
}

void AudioInOutStreamManager::SetLogPath(const std::string& logPath) {
  logPath_->Set(logPath);
  SoundLibraryDiagnostics::Process().SetLogPath(logPath);
}

std::string AudioInOutStreamManager::LogPath() const { return logPath_->Get(); }

bool AudioInOutStreamManager::StartRecording() {
  const std::string logPath = LogPath();
  LogToFile("a+", logPath, "PRE -------------> AudioInOutStreamManager::StartRecording()  ");
  recording_.store(recorder_ && recorder_->Start(&AudioInOutStreamManager::OnCapturedChunk, this));
  LogToFile("a+", logPath, "POST -------------> AudioInOutStreamManager::StartRecording()  ");
  return recording_.load();
}

void AudioInOutStreamManager::StopRecording() {
  if (recording_.exchange(false)) {
    LogToFile("a+", LogPath(), "-------------> AudioInOutStreamManager::StopRecording()  ");
  }
  if (recorder_) recorder_->Stop();
}

bool AudioInOutStreamManager::StartPlaying() {
  if (!playing_.load() && renderer_) {
    playing_.store(renderer_->Start(&AudioInOutStreamManager::OnFetchFrames,
                                    &AudioInOutStreamManager::OnPlayedFrame, this));
  }
  return playing_.load();
}

void AudioInOutStreamManager::StopPlaying() {
  if (playing_.exchange(false) && renderer_) renderer_->Stop();
}

std::string AudioInOutStreamManager::GetRecorderError() const { return recorder_ ? recorder_->GetError() : ""; }

std::string AudioInOutStreamManager::GetRendererError() const { return renderer_ ? renderer_->GetError() : ""; }

void AudioInOutStreamManager::SetMicGain(float gain) {
  micGain_.store(gain);
  gainChanged_.store(true);
}

void AudioInOutStreamManager::SetMicrophoneOn(bool on) { SetMicGain(on ? 1.0f : 0.0f); }

bool AudioInOutStreamManager::IsMicrophoneMuted() const { return micGain_.load() < kMutedGain; }

void AudioInOutStreamManager::SetSpeakerGain(float gain) {
  speakerGain_.store(gain);
  gainChanged_.store(true);
}

void AudioInOutStreamManager::ApplyGain(int16_t* samples, int count, float gain) const {
  if (!gainChanged_.load()) return;
  for (int i = 0; i < count; ++i) {
    const float scaled = std::trunc(static_cast<float>(samples[i]) * gain);
    samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
  }
}

void AudioInOutStreamManager::SetEchoCancellation(int on, const std::string& logPath) {
  if (echo_) echo_->Status(on, logPath);
}

uint8_t AudioInOutStreamManager::EchoCancellationStatus() const {
  return echo_ ? echo_->CurrentStatus() : AudioEchoCancelModule::kDisabled;
}

void AudioInOutStreamManager::ResetEchoCanceller() {
  for (auto* counter : {&packetsBuilt_, &packetsReceived_, &bytesReceived_, &simulatedLoss_, &fetchPasses_}) {
    counter->store(0);
  }
  if (echo_) echo_->Reset();
}

void AudioInOutStreamManager::TakeOutgoingPackets(std::list<job_unit_context>& destination) {
  destination.splice(destination.end(), outgoing_.TakeAll());
}

void AudioInOutStreamManager::AddIncomingPackets(std::list<job_unit_context>& source) {
  for (const job_unit_context& packet : source) incoming_.Push(packet);
  source.clear();
}

int AudioInOutStreamManager::GetAudioFrameMs() const { return codec_ ? codec_->FrameMs() : 0; }

bool AudioInOutStreamManager::PopVideoSyncToken() {
  std::lock_guard<std::mutex> lock(syncedVideoMutex_);
  if (videoSyncTokens_ == 0) return false;
  --videoSyncTokens_;
  if (videoSyncTokens_ > kVideoSyncBacklog) videoSyncTokens_ = 0;
  return true;
}

void AudioInOutStreamManager::SetBargeInPrompt(const int16_t* samples, int32_t bytes) {
  std::shared_ptr<const std::vector<uint8_t>> copy;
  if (samples != nullptr && bytes > 0) {
    const auto* first = reinterpret_cast<const uint8_t*>(samples);
    copy = std::make_shared<const std::vector<uint8_t>>(first, first + bytes);
  }
  std::atomic_store(&prompt_, copy);
}

void AudioInOutStreamManager::EndBargeInPrompt() { std::atomic_store(&prompt_, {}); }

std::shared_ptr<const std::vector<uint8_t>> AudioInOutStreamManager::BargeInPrompt() const {
  return std::atomic_load(&prompt_);
}

void AudioInOutStreamManager::SetPromptPacer(std::function<void(std::chrono::steady_clock::time_point)> pacer) {
  promptPacer_ = std::move(pacer);
}

void AudioInOutStreamManager::SetSecondsClock(std::function<int64_t()> clock) { secondsClock_ = std::move(clock); }

void AudioInOutStreamManager::OnCapturedChunk(const AudioChunk& chunk, int16_t* /*samples*/, int /*sampleCount*/,
                                              void* manager) {
  static_cast<AudioInOutStreamManager*>(manager)->CaptureChunk(chunk);
}

bool AudioInOutStreamManager::BargeInWithPromptRuns() const {
  return mBargeInActive.load() != 0 && mBargeInKind.load() == 2 && mBargeInHasPrompt.load() != 0;
}

void AudioInOutStreamManager::CaptureChunk(const AudioChunk& chunk) {
  if (!recording_.load() || chunk.samples == nullptr || chunk.length <= 0) return;
  ApplyGain(chunk.samples, chunk.length / 2, micGain_.load());
  constexpr int kChunkBytes = kChunkSamples * 2;
  const int bytes = std::min(chunk.length / kChunkBytes * kChunkBytes, kChunkBytes);
  std::memcpy(pcm_.get(), chunk.samples, static_cast<size_t>(bytes));
  const int sampleCount = bytes / 2;
  if (BargeInWithPromptRuns()) {
    SendInjectedAudio(pcm_.get(), sampleCount);
  } else {
    EncodeChunk(pcm_.get(), sampleCount);
  }
}

void AudioInOutStreamManager::EncodeChunk(int16_t* pcm, int sampleCount) {
  std::unique_ptr<int16_t[]> nearEnd(new (std::nothrow) int16_t[static_cast<size_t>(sampleCount)]);
  if (nearEnd) {
    std::memcpy(nearEnd.get(), pcm, static_cast<size_t>(sampleCount) * 2);
    echo_->Process(nearEnd.get(), sampleCount, pcm);
  }
  if (codec_->EncodeBuffer(pcm, sampleCount * 2, sampleCount, encodedFrames_)) {
    Packetize();
  } else {
    LogToFile("a+", LogPath(), " Failure :: AudioEncoder->EncodeBuffer ");
  }
}

// The prompt goes out once, one packet every 60 ms from the first: as long
// as the prompt lasts, so that receivers keeping a short cushion lose none of
// it. The walk reads its own hold on the engine's copy.
void AudioInOutStreamManager::SendInjectedAudio(int16_t* pcm, int sampleCount) {
  const std::shared_ptr<const std::vector<uint8_t>> prompt = BargeInPrompt();
  if (!prompt || prompt->empty() || mBargeInPromptSent.load() != 0 || sampleCount <= 0) return;
  mBargeInPromptSent.store(1);
  const size_t chunkBytes = static_cast<size_t>(sampleCount) * 2;
  std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
  for (size_t offset = 0; offset < prompt->size(); offset += chunkBytes) {
    if (offset > 0) {
      due += kPromptPacketPeriod;
      promptPacer_(due);
    }
    if (!recording_.load()) break;  // the call ended during the walk
    const size_t bytes = std::min(chunkBytes, prompt->size() - offset);
    if (bytes < chunkBytes) std::memset(pcm, 0, chunkBytes);
    std::memcpy(pcm, prompt->data() + offset, bytes);
    if (codec_->EncodeBuffer(pcm, sampleCount * 2, sampleCount, encodedFrames_)) {
      Packetize();
    } else {
      LogToFile("a+", LogPath(), " Failure :: AudioEncoder->EncodeBuffer ");
    }
  }
}

void AudioInOutStreamManager::Packetize() {
  packetsBuilt_.fetch_add(1);
  if (encodedFrames_.empty()) return;
  const int length = encodedFrames_.front().length;
  if (length <= 0 || length > kAudioSlotFrameBytes) {
    encodedFrames_.clear();  // never from our codec; no packet can carry it
    return;
  }
  const auto frameLength = static_cast<uint8_t>(length);
  const size_t packetBytes = AudioPacketBytes(frameLength, kRedundancy);
  while (encodedFrames_.size() >= kFramesPerAudioPacket) {
    AudioFrameSlot pair[2];
    for (AudioFrameSlot& frame : pair) {
      frame = encodedFrames_.front();
      frame.length = frameLength;
      encodedFrames_.pop_front();
    }
    auto* packet = static_cast<uint8_t*>(std::malloc(packetBytes));
    if (packet != nullptr) {
      WriteAudioPacket(packet, audioTimestamp_.load(), frameLength, kRedundancy, pair, history_);
    }
    history_[0] = pair[0];
    history_[1] = pair[1];
    audioTimestamp_.fetch_add(static_cast<uint32_t>(2 * codec_->FrameMs()));
    if (packet == nullptr) continue;
    job_unit_context job;
    job.datatype = kAudioPacketDatatype;
    job.length = static_cast<uint32_t>(packetBytes);
    job.data_buffer = packet;
    outgoing_.Push(job);
    std::lock_guard<std::mutex> lock(syncedVideoMutex_);
    ++videoSyncTokens_;
  }
  if (packetsReady_) packetsReady_();
}

void AudioInOutStreamManager::OnFetchFrames(void* manager, RenderFrameQueue& frames) {
  static_cast<AudioInOutStreamManager*>(manager)->FetchFrames(frames);
}

void AudioInOutStreamManager::OnPlayedFrame(void* manager, std::unique_ptr<PlayedFrame> frame) {
  static_cast<AudioInOutStreamManager*>(manager)->echo_->QueueFarEnd(std::move(frame));
}

void AudioInOutStreamManager::LogAudioStatistics(uint32_t sessionId, float seconds, const std::string& logPath) {
  RendererStats stats;
  if (renderer_) renderer_->GetStats(stats);
  const uint32_t taskRounds = recorder_ ? recorder_->TaskCounter() : 0;
  const uint32_t driverRounds = recorder_ ? recorder_->DriverCalls() : 0;
  const double d = seconds;
  const uint32_t built = packetsBuilt_.load();
  const uint32_t received = packetsReceived_.load();
  const char* path = logPath.c_str();
  LogToFileRaw("a+", path, "\n ----GlobalAudioEnginesStatisticsBEGIN---ForSession =%u \n", sessionId);
  LogToFileRaw("a+", path, "\n ----AUDIO--CAPTURER---\n");
  LogToFileRaw("a+", path, "\n AudioCaptureHandlerTaskRounds  = %u \n", taskRounds);
  LogToFileRaw("a+", path, "\n AudioCaptureHandlerDriverRounds  = %u \n", driverRounds);
  LogToFileRaw("a+", path, "\n AudioCapturedCounterPerSeconds  = %f \n", built / d);
  LogToFileRaw("a+", path, "\n AudioCapturedCounter  = %u \n", built);
  LogToFileRaw("a+", path, "\n AudioSimulatedLoss= %u \n", simulatedLoss_.load());
  LogToFileRaw("a+", path, "\n ----AUDIO--RENDERER---\n");
  LogToFileRaw("a+", path, "\n AudioDuration = %f seconds \n", d);
  LogToFileRaw("a+", path, "\n AudioRendererHandlerDriverRounds  = %u \n", stats.driver_calls);
  LogToFileRaw("a+", path, "\n AudioRendererHandlerDriverVoid = %u  \n", stats.driver_void);
  LogToFileRaw("a+", path, "\n AudioRendererHandlerTasksRounds  = %u \n", stats.task_passes);
  LogToFileRaw("a+", path, "\n AudioRendererHandlerWrite= %u   \n WriteRateIntervallSeconds = %f \n", stats.write,
               d / (stats.write + 1.0));
  LogToFileRaw("a+", path, "\n AudioRendererHandlerRead= %u  \n ReadRateIntervallSeconds = %f \n", stats.read,
               d / (stats.read + 1.0));
  LogToFileRaw("a+", path, "\n AudioRendererHandlerWorkerVoid = %u  \n EmptyRateIntervallSeconds = %f \n",
               stats.worker_void, d / (stats.worker_void + 1.0));
  LogToFileRaw("a+", path, "\n AudioRendererHandlerPctUnderFlow= %f \n", stats.worker_void * 100.0 / (stats.read + 1.0));
  LogToFileRaw("a+", path, "\n AudioPlayedCounter = %u  \n", received);
  LogToFileRaw("a+", path, "\n AudioPlayedCounterPerSeconds  = %f  \n", received / d);
  LogToFileRaw("a+", path, "\n AudioBytesPlayedCounterPerseconds = %f Kbit/s \n",
               bytesReceived_.load() * 8.0 / (d * 1024));
  LogToFileRaw("a+", path, "\n AudioRefillCounter = %u  \n", fetchPasses_.load());
  LogToFileRaw("a+", path, "\n AudioRefillCounterPerSeconds  = %f  \n", fetchPasses_.load() / d);
  LogToFileRaw("a+", path, "\n ----AUDIO-PREPROC---\n");
  LogToFileRaw("a+", path, "\n EchoPlayTaksLevel  = %u \n", echo_ ? echo_->PlayLevel() : 0u);
  LogToFileRaw("a+", path, "\n CancellerTripLevel  = %u  \n", echo_ ? echo_->TripLevel() : 0u);
  LogToFileRaw("a+", path, "\n CountNoiseCancels  = %u  \n", echo_ ? echo_->CancelCount() : 0u);
  LogToFileRaw("a+", path, "\n ----GlobalAudioEnginesStatisticsEND--------\n");
}
