#include "media/audio/AudioStreamUnit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "agent/bundles/MediaBundles.h"
#include "common/base/Log.h"
#include "media/audio/RedundantFrames.h"
#include "media/audio/SpeechCodec.h"

namespace {

constexpr int kCodecMode = 1;  // 30 ms frames
constexpr int kDecodeFrame = 1;
constexpr int kConcealFrame = 0;
constexpr uint8_t kFramesPerPacket = 2;
constexpr uint8_t kLongFrameBytes = 50;
constexpr uint8_t kShortFrameBytes = 38;
constexpr uint32_t kSilencePacketBytes = 2 * kAudioSlotSamples;
// Decoded samples follow the encoded frame in a decode slot.
constexpr size_t kSlotSamplesOffset = kAudioSlotFrameBytes;

void ClearSlot(AudioFrameSlot& slot, int32_t length) {
  slot.state = 0;
  slot.length = length;
  std::memset(slot.payload, 0, sizeof slot.payload);
}

bool IsSilencePacket(const job_unit_context& packet) { return packet.is_repeat == kSilencePacketMark; }

// Only the current packet form carries its sender's audio clock.
bool IsTimed(const job_unit_context& packet) {
  return packet.datatype == kAudioPacketDatatypeCode && !IsSilencePacket(packet);
}

// Sorting compares timestamps as unsigned and keeps arrival order among
// equals.
bool EarlierSequence(const job_unit_context& a, const job_unit_context& b) { return a.Seqnumber < b.Seqnumber; }

}  // namespace

AudioStreamUnitBase::~AudioStreamUnitBase() { FreeQueue(); }

void AudioStreamUnitBase::FreeQueue() {
  for (job_unit_context& packet : queue_) std::free(packet.data_buffer);
  queue_.clear();
}

int AudioStreamUnitBase::ReadyCount() { return queue_.empty() ? 0 : 1; }

void AudioStreamUnitBase::FrameSamples(int k, int16_t* samples) const {
  const AudioFrameSlot& slot = frameSlots_[k];
  const int count = std::clamp(slot.length, 0, kAudioSlotSamples);
  std::memcpy(samples, slot.payload + kSlotSamplesOffset, static_cast<size_t>(count) * sizeof(int16_t));
}

void AudioStreamUnitBase::Process(int silenceCount, int64_t now) {
  queue_.sort(EarlierSequence);  // std::list::sort is stable
  DropLateArrivals();
  const int ready = ReadyCount();
  if (ready < 0) return;  // the cushion is still filling
  if (ready == 0) {
    PlayDryPass(silenceCount, now);
    return;
  }
  if (ready == 1 && MissesSlotsBefore(queue_.front()) && (PlayRedundantFrames(queue_.front(), now) || Conceal())) {
    ++counters_.passesPlayed;
    return;
  }
  for (int taken = 0; taken < ready && !queue_.empty(); ++taken) {
    PlayPacket(queue_.front(), now);
    std::free(queue_.front().data_buffer);
    queue_.pop_front();
  }
}

// Playing a packet whose slot has passed would take the stream back in
// time: the listener would hear again what was played, or guessed, there.
void AudioStreamUnitBase::DropLateArrivals() {
  for (auto packet = queue_.begin(); packet != queue_.end();) {
    if (!IsTimed(*packet) || !concealment_.SlotHasPassed(packet->Seqnumber)) {
      ++packet;
      continue;
    }
    ++counters_.lateRejected;
    std::free(packet->data_buffer);
    packet = queue_.erase(packet);
  }
}

// A pass that takes one packet fills the missing slots before it first, so
// that the packet plays in its own slot and the cushion stays whole. A pass
// that sheds a backlog skips ahead anyway.
bool AudioStreamUnitBase::MissesSlotsBefore(const job_unit_context& packet) const {
  return IsTimed(packet) && concealment_.IsAheadOfNextSlot(packet.Seqnumber);
}

void AudioStreamUnitBase::PlayDryPass(int silenceCount, int64_t now) {
  ++counters_.passesPlayed;
  ++counters_.emptyPasses;
  // The packet due now is late or lost: guess it while the guess is good.
  if (Conceal()) return;
  if (gapMark_ != 0) {
    // The second dry pass in a row: the audio is lost. Silence packets sort
    // ahead of whatever real packet comes next.
    ++counters_.unresolvedLosses;
    gapMark_ = 0;
    for (int i = 0; i < silenceCount; ++i) {
      job_unit_context silence;
      silence.is_repeat = kSilencePacketMark;
      silence.length = kSilencePacketBytes;
      silence.created = now;
      silence.Seqnumber = static_cast<uint32_t>(i);
      silence.data_buffer = static_cast<uint8_t*>(std::calloc(kSilencePacketBytes, 1));
      if (silence.data_buffer == nullptr) continue;
      queue_.push_back(silence);
    }
  } else {
    ++counters_.firstLevelLate;
    gapMark_ = lastSequence_ + 1;
  }
  SetSilence();
}

void AudioStreamUnitBase::PlayPacket(const job_unit_context& packet, int64_t now) {
  if (IsSilencePacket(packet)) {
    SetSilence();
    ++counters_.silencePlayed;
  } else {
    // A packet that waited too long would only replay stale audio: silence.
    bool decoded = false;
    if (now - packet.created <= kStalePacketSeconds) {
      decoded = Decode(packet);
    } else {
      SetSilence();
    }
    lastSequence_ = packet.Seqnumber;
    concealment_.Restart(packet.Seqnumber, IsTimed(packet), decoded);
  }
  ++counters_.passesPlayed;
  counters_.bytesPlayed += packet.length;
}

// The successor of a lost packet carries the lost one's frames: decoded in
// its slot they give the sound that was sent, not a guess, and leave the
// decoder as the lost packet would have, ready for the successor's own
// frames in the next pass. A block that cannot stand for the lost packet,
// or a successor too old to be heard, leaves the slot to concealment.
bool AudioStreamUnitBase::PlayRedundantFrames(const job_unit_context& successor, int64_t now) {
  RedundantFrames redundant;
  if (!codec_ || now - successor.created > kStalePacketSeconds ||
      !concealment_.IsNextSlotJustBefore(successor.Seqnumber) || !ReadRedundantFrames(successor, redundant)) {
    return false;
  }
  uint32_t decoded = 0;
  for (int k = 0; k < kFramesPerPacket; ++k) {
    int16_t samples[kAudioSlotSamples];
    const int count = codec_->Decode(redundant.frames[k], redundant.frameLength, samples, kDecodeFrame);
    StoreFrame(k, samples, count);
    if (count > 0) ++decoded;
  }
  if (decoded == 0) return false;
  counters_.redundantFrames += decoded;
  lastSequence_ = successor.Seqnumber - ConcealmentRun::kPacketMs;
  concealment_.Restart(lastSequence_, true, true);
  return true;
}

// Concealment continues the decoder's own state, so it sounds only after
// real audio and follows on from it; the next real frame then fades in from
// the guess.
bool AudioStreamUnitBase::Conceal() {
  if (!codec_ || !concealment_.CanConceal()) return false;
  for (int k = 0; k < kFramesPerPacket; ++k) {
    int16_t samples[kAudioSlotSamples];
    StoreFrame(k, samples, codec_->Decode(nullptr, kLongFrameBytes, samples, kConcealFrame));
  }
  concealment_.Conceal();
  ++counters_.concealed;
  return true;
}

void AudioStreamUnitBase::SetSilence() {
  for (AudioFrameSlot& slot : frameSlots_) ClearSlot(slot, kAudioSlotSamples);
}

// Reads the packet only through its checked header: one that does not hold
// its two frames stays silent. True when the decoder took its frames.
bool AudioStreamUnitBase::Decode(const job_unit_context& packet) {
  for (AudioFrameSlot& slot : redundancySlots_) ClearSlot(slot, 0);
  for (AudioFrameSlot& slot : frameSlots_) ClearSlot(slot, 0);
  AudioChunkHeader header;
  if (!ReadAudioChunkHeader(packet.datatype, packet.data_buffer, packet.length, header)) return false;
  if (header.frameCount != kFramesPerPacket || header.redundancy >= 2 ||
      (header.frameLength != kLongFrameBytes && header.frameLength != kShortFrameBytes)) {
    return false;
  }
  if (!codec_) return false;
  bool decoded = false;
  for (int k = 0; k < kFramesPerPacket; ++k) {
    const uint8_t* frame = packet.data_buffer + header.headerLength + k * header.frameLength;
    int16_t samples[kAudioSlotSamples];
    const int count = codec_->Decode(frame, header.frameLength, samples, kDecodeFrame);
    StoreFrame(k, samples, count);
    decoded = decoded || count > 0;
  }
  return decoded;
}

// A frame slot holds what the codec gave; a count that is not positive
// leaves it empty and silent.
void AudioStreamUnitBase::StoreFrame(int k, const int16_t* samples, int count) {
  AudioFrameSlot& slot = frameSlots_[k];
  ClearSlot(slot, 0);
  if (count <= 0) return;
  slot.length = std::min(count, kAudioSlotSamples);
  std::memcpy(slot.payload + kSlotSamplesOffset, samples, static_cast<size_t>(slot.length) * sizeof(int16_t));
}

AudioStreamUnit::AudioStreamUnit(uint32_t session, uint32_t sender, int64_t now,
                                 std::shared_ptr<const LogPathHolder> logPath)
    : session_(session), sender_(sender), lastActivity_(now), start_(now), logPath_(std::move(logPath)) {}

AudioStreamUnit::~AudioStreamUnit() = default;

void AudioStreamUnit::Start(int64_t now) {
  start_ = now;
  codec_ = std::make_unique<SpeechCodec>(kCodecMode);
}

void AudioStreamUnit::AddPacket(const job_unit_context& packet, int64_t now) {
  if (!active_ || sender_ == 0) {
    std::free(packet.data_buffer);
    return;
  }
  lastActivity_ = now;
  // A bundle's audio may come twice: from its end when its beginning was
  // late, then from the whole bundle. The copy that waits already plays.
  if (HoldsCopyOf(packet)) {
    std::free(packet.data_buffer);
    return;
  }
  try {
    queue_.push_back(packet);
  } catch (...) {
    std::free(packet.data_buffer);
    return;
  }
  ++counters_.packetsIn;
}

bool AudioStreamUnit::HoldsCopyOf(const job_unit_context& packet) const {
  if (!IsTimed(packet)) return false;
  return std::any_of(queue_.begin(), queue_.end(), [&](const job_unit_context& held) {
    return IsTimed(held) && held.Seqnumber == packet.Seqnumber;
  });
}

int AudioStreamUnit::ReadyCount() {
  const int queued = static_cast<int>(queue_.size());
  if (queued <= kCushionPackets) {
    if (lastSequence_ == 0) return -1;
    return queued > 0 ? 1 : 0;
  }
  return queued - kCushionPackets;
}

void AudioStreamUnit::Close(bool logStatistics) {
  if (active_ && logStatistics && statistics_ && lastActivity_ - start_ > 0) LogStatistics();
  active_ = false;
  FreeQueue();
  codec_.reset();
}

void AudioStreamUnit::LogStatistics() const {
  const double d = static_cast<double>(lastActivity_ - start_);
  const Counters& c = counters_;
  // A unit that never left its cushion played no pass at all.
  const uint32_t passes = c.emptyPasses + c.passesPlayed;
  const double emptyPct = passes == 0 ? 0.0 : c.emptyPasses * 100.0 / passes;
  const std::string path = logPath_ ? logPath_->Get() : std::string();
  LogToFile("a+", path, "\n -----PartialStatisticsPerUserStreamBEGIN---- User = %u   InSession = %u \n", sender_,
            session_);
  LogToFile("a+", path, "\n ----PartialAudioPlayedDuration = %f seconds   \n", d);
  LogToFile("a+", path, "\n ----PartialAudioInPackCount = %u  \n", c.packetsIn);
  LogToFile("a+", path, "\n ----PartialAudioPlayedCounter = %u  \n", c.passesPlayed);
  LogToFile("a+", path, "\n ----PartialAudioPlayedCounterPerSeconds  = %f \n", c.passesPlayed / d);
  LogToFile("a+", path, "\n ----PartialAudioBytesPlayedCounterPerSeconds = %f Kbit/s  \n",
            c.bytesPlayed * 8.0 / (d * 1024));
  LogToFile("a+", path, "\n ----PartialAudioBufferEmptyCounter = %u \n", c.emptyPasses);
  LogToFile("a+", path, "\n ----PartialAudioBufferEmptyPct = %f  \n", emptyPct);
  LogToFile("a+", path, "\n ----PartialAudioLateRejected = %u  \n", c.lateRejected);
  LogToFile("a+", path, "\n ----PartialAudioLateFirstLevelCounter = %u  \n", c.firstLevelLate);
  LogToFile("a+", path, "\n ----PartialAudioUnresolvedLoss = %u  \n", c.unresolvedLosses);
  LogToFile("a+", path, "\n ----PartialAudioSilenceCounter = %u \n", c.silencePlayed);
  LogToFile("a+", path, "\n ----PartialAudioRedundant = %u  \n", c.redundantFrames);
  LogToFile("a+", path, "\n ----PartialAudioConcealed = %u  \n", c.concealed);
  LogToFile("a+", path, "\n ----PartialStatisticsPerUserStreamEND------------\n");
}
