// The receiving half of the audio engine, one pass per output buffer on the
// renderer thread:
//
//   incoming queue -> ReceiveIncoming -> one AudioStreamUnit per sender
//     -> SuperviseAndMix (drop units silent for 5 s; each unit's two frames
//        added into one mix) -> DeliverMixedFrames, or DeliverWithInjection
//        during a barge-in (prompt or silence in place of the call)
//     -> speaker gain -> the renderer's frame list

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/base/Log.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/audio/AudioMix.h"
#include "media/audio/AudioStreamUnit.h"

std::atomic<int32_t> gPromptPlayOffset{0};

namespace {

constexpr int kFrameSamples = AudioInOutStreamManager::kStreamFrameSamples;
constexpr int32_t kFrameBytes = kFrameSamples * 2;
constexpr int kFramesPerPass = 2;

// The next local prompt frame into `frame`: 240 prompt samples, the prompt's
// last samples followed by silence, or false once the prompt is over.
bool TakePromptFrame(const std::vector<uint8_t>* prompt, int16_t* frame) {
  const int32_t length = prompt ? static_cast<int32_t>(std::min<size_t>(prompt->size(), INT32_MAX)) : 0;
  int32_t offset = gPromptPlayOffset.load();
  // Past the end the offset stays put, so it never wraps into the prompt.
  do {
    if (offset < 0 || offset >= length) return false;
  } while (!gPromptPlayOffset.compare_exchange_weak(offset, offset + kFrameBytes));
  const int32_t bytes = std::min(kFrameBytes, length - offset);
  std::memset(frame, 0, kFrameBytes);
  std::memcpy(frame, prompt->data() + offset, static_cast<size_t>(bytes));
  return true;
}

// Hands the frame to the renderer's list, or frees it.
void HandOn(int16_t* frame, RenderFrameQueue& frames) {
  try {
    frames.push_back(frame);
  } catch (const std::bad_alloc&) {
    std::free(frame);
  }
}

}  // namespace

void AudioInOutStreamManager::FetchFrames(RenderFrameQueue& frames) {
  ReceiveIncoming();
  SuperviseAndMix();
  const bool bargeIn = mBargeInActive.load() != 0 && mBargeInKind.load() == 2;
  if (bargeIn && (mBargeInMuteRemote.load() != 0 || mBargeInHasPrompt.load() != 0)) {
    DeliverWithInjection(frames);
  } else {
    DeliverMixedFrames(frames);
  }
  fetchPasses_.fetch_add(1);
}

void AudioInOutStreamManager::ReceiveIncoming() {
  const int64_t now = secondsClock_();
  for (job_unit_context& packet : incoming_.TakeAll()) {
    if (!playing_.load()) {
      std::free(packet.data_buffer);
      continue;
    }
    std::unique_ptr<AudioStreamUnit>& unit = units_[packet.Sender_ID];
    if (!unit) {
      unit = std::make_unique<AudioStreamUnit>(packet.session_ssrc, packet.Sender_ID, now, logPath_);
      unit->Start(now);
      LogToFile("a+", LogPath(), " AudioStreamUnit->START U: %u  - profile:%d  \n", packet.Sender_ID,
                packet.auxiliary_value);
    }
    packetsReceived_.fetch_add(1);
    bytesReceived_.fetch_add(packet.length);
    unit->AddPacket(packet, now);
  }
}

void AudioInOutStreamManager::SuperviseAndMix() {
  const int64_t now = secondsClock_();
  for (auto unit = units_.begin(); unit != units_.end();) {
    if (!unit->second->IdleSince(now)) {
      ++unit;
      continue;
    }
    LogToFile("a+", LogPath(), " AudioStreamUnit->player->isDead() || player->isClosed()  : %u  \n",
              unit->second->Session());
    unit->second->Close(true);
    unit = units_.erase(unit);
  }
  if (!playing_.load()) return;

  MixedFrames* mix = nullptr;
  try {
    mix = &mixedFrames_.emplace_back();  // zeroed
  } catch (const std::bad_alloc&) {
    LogToFile("a+", LogPath(), " ALLOC FAIL pNewFrames");
    return;
  }
  int16_t samples[kFrameSamples];
  for (auto& [sender, unit] : units_) {
    unit->Process(AudioStreamUnitBase::kSilencePacketsAfterLoss, now);
    for (int k = 0; k < kFramesPerPass; ++k) {
      unit->FrameSamples(k, samples);
      MixAdd(mix->frames[k], samples, mix->frames[k], std::min(unit->FrameSlot(k).length, kFrameSamples));
    }
  }
}

void AudioInOutStreamManager::DeliverMixedFrames(RenderFrameQueue& frames) {
  for (MixedFrames& mix : mixedFrames_) {
    for (const int16_t* mixed : mix.frames) {
      if (!playing_.load()) continue;
      auto* frame = static_cast<int16_t*>(std::malloc(kFrameBytes));
      if (frame == nullptr) continue;
      std::memcpy(frame, mixed, kFrameBytes);
      ApplyGain(frame, kFrameSamples, speakerGain_.load());
      HandOn(frame, frames);
    }
  }
  mixedFrames_.clear();
}

// The local prompt is read from the engine's own copy, held for the pass.
void AudioInOutStreamManager::DeliverWithInjection(RenderFrameQueue& frames) {
  const std::shared_ptr<const std::vector<uint8_t>> prompt = BargeInPrompt();
  for (MixedFrames& mix : mixedFrames_) {
    for (const int16_t* mixed : mix.frames) {
      auto* frame = static_cast<int16_t*>(std::malloc(kFrameBytes));
      if (frame == nullptr) continue;
      if (mBargeInMuteRemote.load() != 0) {
        std::memset(frame, 0, kFrameBytes);
      } else if (!TakePromptFrame(prompt.get(), frame)) {
        std::memcpy(frame, mixed, kFrameBytes);
      }
      ApplyGain(frame, kFrameSamples, speakerGain_.load());
      HandOn(frame, frames);
    }
  }
  mixedFrames_.clear();
}
