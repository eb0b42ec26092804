#pragma once
// The receiving end of one remote sender: a small jitter buffer over the
// sender's audio packets. It orders them by timestamp (Seqnumber), holds
// back a cushion of 3 to 4 packets (180-240 ms), releases one packet per
// renderer pass and decodes it with a codec of its own into two 30 ms frame
// slots. A packet missing from the sender's sequence whose successor the
// queue holds is played from the frames that the successor carries for it
// (its redundancy block, RedundantFrames.h). One that nothing brought,
// whether the queue holds later packets or has run dry, is filled in by the
// codec's concealment for up to three packets (ConcealmentRun.h); past that
// bound the unit plays silence when it runs dry, and after a loss plays two
// silence packets before the audio that comes next. A packet that arrives
// after its slot has passed, played or filled in, is dropped.
//
// The unit owns the buffers of the packets it holds and frees each once it
// was played, or when the unit closes. Times are whole seconds that the
// caller gives. Renderer thread only. The unit depends on the speech codec
// and the message record alone, so the media fuzz target can build it.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "media/audio/AudioFrameSlot.h"
#include "media/audio/ConcealmentRun.h"

class SpeechCodec;

// A silence packet, made by a unit itself, carries this in `is_repeat`.
constexpr uint8_t kSilencePacketMark = 255;

class AudioStreamUnitBase {
 public:
  static constexpr int kSilencePacketsAfterLoss = 2;
  // A packet taken in longer ago than this when its turn comes is not heard.
  static constexpr int64_t kStalePacketSeconds = 3;

  AudioStreamUnitBase() = default;
  virtual ~AudioStreamUnitBase();
  AudioStreamUnitBase(const AudioStreamUnitBase&) = delete;
  AudioStreamUnitBase& operator=(const AudioStreamUnitBase&) = delete;

  // One renderer pass at `now`: sorts the queue, drops packets whose slots
  // have passed, takes ReadyCount packets and decodes them into the frame
  // slots, or fills the slot of a missing packet from its successor's
  // redundancy block or by concealment, or plays silence when dry.
  void Process(int silenceCount, int64_t now);
  // How many packets this pass may take: 1 when any is queued, else 0.
  virtual int ReadyCount();

  // The pass's decoded frames: sample count 0 (adds nothing) to 240.
  const AudioFrameSlot& FrameSlot(int k) const { return frameSlots_[k]; }
  // Copies frame slot k's samples (its length of them) into `samples`.
  void FrameSamples(int k, int16_t* samples) const;
  size_t QueuedPackets() const { return queue_.size(); }

  struct Counters {
    uint32_t packetsIn = 0;
    uint32_t passesPlayed = 0;
    uint32_t bytesPlayed = 0;
    uint32_t lateRejected = 0;  // packets that came after their slot had passed
    uint32_t firstLevelLate = 0;
    uint32_t emptyPasses = 0;
    uint32_t unresolvedLosses = 0;
    uint32_t silencePlayed = 0;
    uint32_t concealed = 0;  // packet slots filled by the codec's concealment
    uint32_t redundantFrames = 0;  // frames decoded from a successor's redundancy block
  };
  const Counters& Statistics() const { return counters_; }

 protected:
  void FreeQueue();

  bool active_ = true;
  Counters counters_;
  uint32_t lastSequence_ = 0;
  uint32_t gapMark_ = 0;
  ConcealmentRun concealment_;
  std::unique_ptr<SpeechCodec> codec_;
  std::list<job_unit_context> queue_;
  AudioFrameSlot redundancySlots_[2];
  AudioFrameSlot frameSlots_[2];

 private:
  void DropLateArrivals();
  bool MissesSlotsBefore(const job_unit_context& packet) const;
  void PlayDryPass(int silenceCount, int64_t now);
  void PlayPacket(const job_unit_context& packet, int64_t now);
  bool PlayRedundantFrames(const job_unit_context& successor, int64_t now);
  bool Conceal();
  void SetSilence();
  bool Decode(const job_unit_context& packet);
  void StoreFrame(int k, const int16_t* samples, int count);
};

class AudioStreamUnit : public AudioStreamUnitBase {
 public:
  static constexpr int kCushionPackets = 3;
  static constexpr int64_t kIdleSeconds = 5;

  // The unit logs its statistics to the path `logPath` holds when it closes.
  AudioStreamUnit(uint32_t session, uint32_t sender, int64_t now, std::shared_ptr<const LogPathHolder> logPath);
  ~AudioStreamUnit() override;

  // Stamps the start and makes the unit's codec (30 ms frames).
  void Start(int64_t now);
  // Queues the packet (its buffer with it) and stamps the last activity;
  // a closed unit, or one of sender 0, frees it instead, and so does a unit
  // that holds a packet of the same time stamp (a copy).
  void AddPacket(const job_unit_context& packet, int64_t now);
  // -1 while the first cushion fills; then 1 or 0 while up to 3 packets
  // are queued; above that all but 3.
  int ReadyCount() override;
  // Logs the statistics block (when asked and the unit saw time pass),
  // frees the queued packets and the codec.
  void Close(bool logStatistics);

  bool IdleSince(int64_t now) const { return now - lastActivity_ >= kIdleSeconds; }
  uint32_t Session() const { return session_; }
  uint32_t Sender() const { return sender_; }

 private:
  void LogStatistics() const;
  bool HoldsCopyOf(const job_unit_context& packet) const;

  uint32_t session_;
  uint32_t sender_;
  int64_t lastActivity_;
  int64_t start_;
  std::shared_ptr<const LogPathHolder> logPath_;
  bool statistics_ = true;
};
