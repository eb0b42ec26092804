#include "media/audio/AECanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include "common/base/Log.h"
#include "common/base/RecursiveMutex.h"

namespace {

constexpr int32_t kTailMs = 420;
constexpr int32_t kFrameMs = 30;

// A read-back that the library leaves alone (SpeexDSP 1.2 ignores the
// dereverb level and decay) logs the zero it started with.
template <typename Value>
Value ReadPreprocessSetting(SpeexPreprocessState* state, int request) {
  Value value{};
  speex_preprocess_ctl(state, request, &value);
  return value;
}

}  // namespace

AECanceller::AECanceller(const std::string& logPath, uint32_t sampleRate, int32_t deviceFrameSamples)
    : echoState_(nullptr, speex_echo_state_destroy),
      preprocessState_(nullptr, speex_preprocess_state_destroy),
      sampleRate_(sampleRate),
      deviceFrameSamples_(deviceFrameSamples),
      tailSamples_(static_cast<int32_t>(sampleRate / 1000) * kTailMs),
      frameSamples_(static_cast<int32_t>(sampleRate / 1000) * kFrameMs),
      logPath_(logPath) {
  LogToFile("a+", logPath_, "Creating an AECanceller object...\n");
  CreateRecursiveMutex(&WaveOutQCriticalSection, "Initialize WaveOutQCriticalSection");
  Configure();
  LogToFile("a+", logPath_, "Initialized AEC successfully.\n\n");
}

AECanceller::~AECanceller() { DestroyMutex(&WaveOutQCriticalSection); }

void AECanceller::Configure() {
  echoState_.reset(speex_echo_state_init(frameSamples_, tailSamples_));
  preprocessState_.reset(speex_preprocess_state_init(frameSamples_, static_cast<int>(sampleRate_)));
  if (!echoState_ || !preprocessState_) {
    LogToFile("a+", logPath_, "ERROR: Initializing AEC failed.\n");
    echoState_.reset();
    preprocessState_.reset();
    return;
  }
  int rate = static_cast<int>(sampleRate_);
  speex_echo_ctl(echoState_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);

  SpeexPreprocessState* preprocess = preprocessState_.get();
  int denoise = 1;
  int agc = 0;
  float agcLevel = 16000.0f;
  int dereverb = 0;
  int vad = 0;
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_ECHO_STATE, echoState_.get());
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &agc);
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC_LEVEL, &agcLevel);
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &dereverb);
  // The library prints a warning on standard error whenever the VAD is set,
  // whatever the value; a new state has it off already.
  if (ReadPreprocessSetting<int>(preprocess, SPEEX_PREPROCESS_GET_VAD) != vad)
    speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_VAD, &vad);
  LogSettings();
}

void AECanceller::LogSettings() {
  LogToFile("a+", logPath_, "echoFrameUnitSampleSize=%d.\n", frameSamples_);
  LogToFile("a+", logPath_, "Tail Size=%d.\n", tailSamples_);
  LogToFile("a+", logPath_, "Sample Rate=%d.\n", static_cast<int>(sampleRate_));

  SpeexPreprocessState* state = preprocessState_.get();
  const struct {
    const char* format;
    int request;
  } integerSettings[] = {
      {"SPEEX_PREPROCESS_GET_DENOISE=%d.\n", SPEEX_PREPROCESS_GET_DENOISE},
      {"SPEEX_PREPROCESS_GET_NOISE_SUPPRESS=%d.\n", SPEEX_PREPROCESS_GET_NOISE_SUPPRESS},
      {"SPEEX_PREPROCESS_GET_ECHO_SUPPRESS=%d.\n", SPEEX_PREPROCESS_GET_ECHO_SUPPRESS},
      {"SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE=%d.\n", SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE},
      {"SPEEX_PREPROCESS_GET_AGC=%d.\n", SPEEX_PREPROCESS_GET_AGC},
  };
  for (const auto& setting : integerSettings) {
    LogToFile("a+", logPath_, setting.format, ReadPreprocessSetting<int>(state, setting.request));
  }
  // The level is a float; the log has always shown it as a whole number.
  LogToFile("a+", logPath_, "SPEEX_PREPROCESS_GET_AGC_LEVEL=%d.\n",
            static_cast<int>(ReadPreprocessSetting<float>(state, SPEEX_PREPROCESS_GET_AGC_LEVEL)));
  LogToFile("a+", logPath_, "SPEEX_PREPROCESS_GET_VAD=%d.\n", ReadPreprocessSetting<int>(state, SPEEX_PREPROCESS_GET_VAD));
  LogToFile("a+", logPath_, "SPEEX_PREPROCESS_GET_DEREVERB=%d.\n",
            ReadPreprocessSetting<int>(state, SPEEX_PREPROCESS_GET_DEREVERB));
  LogToFile("a+", logPath_, "SPEEX_PREPROCESS_GET_DEREVERB_LEVEL=%f.\n",
            static_cast<double>(ReadPreprocessSetting<float>(state, SPEEX_PREPROCESS_GET_DEREVERB_LEVEL)));
  LogToFile("a+", logPath_, "SPEEX_PREPROCESS_GET_DEREVERB_DECAY=%f.\n",
            static_cast<double>(ReadPreprocessSetting<float>(state, SPEEX_PREPROCESS_GET_DEREVERB_DECAY)));
}

void AECanceller::AddFarEnd(std::unique_ptr<PlayedFrame> frame) {
  if (!frame) return;
  std::unique_ptr<PlayedFrame> dropped;  // freed after the lock is released
  {
    MutexGuard guard(&WaveOutQCriticalSection, "Add:Enter WaveOutQCriticalSection");
    if (!guard.Held()) return;
    farEndQueue_.push_back(std::move(frame));
    if (farEndQueue_.size() > kFarEndQueueLimit) {
      dropped = std::move(farEndQueue_.front());
      farEndQueue_.pop_front();
    }
  }
  farEndRecordsQueued_.fetch_add(1);
}

size_t AECanceller::QueuedFarEndRecords() {
  MutexGuard guard(&WaveOutQCriticalSection, "Count:Enter WaveOutQCriticalSection");
  return guard.Held() ? farEndQueue_.size() : 0;
}

bool AECanceller::Process(const int16_t* nearEnd, int count, int16_t* out) {
  progress_.fetch_add(1);
  FeedFarEnd();
  progress_.fetch_add(1);
  CancelFrames(nearEnd, count, out);
  progress_.fetch_add(1);
  return true;
}

void AECanceller::FeedFarEnd() {
  {
    MutexGuard guard(&WaveOutQCriticalSection, "Pop:Enter WaveOutQCriticalSection");
    if (!guard.Held()) return;
    for (std::unique_ptr<PlayedFrame>& frame : farEndQueue_) {
      if (frame->samples) workList_.push_back(std::move(frame));
    }
    farEndQueue_.clear();
  }
  if (echoState_) {
    for (const std::unique_ptr<PlayedFrame>& frame : workList_) {
      for (int32_t at = 0; at + frameSamples_ <= frame->sampleCount; at += frameSamples_) {
        speex_echo_playback(echoState_.get(), frame->samples.get() + at);
        farEndFramesPending_.fetch_add(1);
      }
    }
  }
  workList_.clear();
}

void AECanceller::CancelFrames(const int16_t* nearEnd, int count, int16_t* out) {
  const int frames = nearEnd != nullptr && out != nullptr && count > 0 ? count / frameSamples_ : 0;
  for (int f = 0; f < frames; ++f) {
    if (TakePendingFarEndFrame()) {
      int16_t* outFrame = out + f * frameSamples_;
      speex_echo_capture(echoState_.get(), nearEnd + f * frameSamples_, outFrame);
      speex_preprocess_run(preprocessState_.get(), outFrame);
      framesCancelled_.fetch_add(1);
    }
    progress_.fetch_add(2);
  }
}

// A reset from the controller may zero the count at any time.
bool AECanceller::TakePendingFarEndFrame() {
  uint32_t pending = farEndFramesPending_.load();
  while (pending > 0) {
    if (farEndFramesPending_.compare_exchange_weak(pending, pending - 1)) return true;
  }
  return false;
}

void AECanceller::ResetCounters() {
  progress_.store(0);
  farEndRecordsQueued_.store(0);
  framesCancelled_.store(0);
  farEndFramesPending_.store(0);
}
