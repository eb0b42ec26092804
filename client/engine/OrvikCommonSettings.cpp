// The microphone and speaker gains and the echo canceller's switch.

#include <atomic>

#include "agent/records/NetworkContact.h"
#include "client/engine/EchoCancellationRule.h"
#include "client/engine/OrvikCommon.h"
#include "media/audio/AudioInOutStreamManager.h"

namespace {

// Once a call has needed the canceller, every later call of the process keeps
// it: the options of one user pair must not switch it off for the next.
std::atomic<bool> gEchoCancellationOn{false};

}  // namespace

void OrvikCommon::SetMicrophoneOn(bool on) {
  if (audio_) audio_->SetMicrophoneOn(on);
}

void OrvikCommon::SetSpeakerVolume(int percent) {
  if (audio_) audio_->SetSpeakerGain(VolumePercentToGain(percent));
}

void OrvikCommon::UpdateEchoCancellation(const NetworkContact* contact) {
  const uint32_t contactFeatures = contact != nullptr ? FeaturesCodeValue(contact->certificate.UserFeaturesCode) : 0;
  if (EchoCancellationWanted(session_->optionsCode, contactFeatures)) gEchoCancellationOn = true;
  if (audio_) audio_->SetEchoCancellation(gEchoCancellationOn ? 1 : 0, MainLogPath());
}
