#pragma once
// Where a stream unit's playback stands against its sender's audio clock
// while packets are missing: the last packet whose frames were played, and
// how many packet slots after it the decoder has filled with concealment
// since. The slot just before a packet that has arrived is filled from that
// packet's redundancy block instead. Concealment continues real audio for a
// few slots only; beyond them the unit goes on as it would without it: the
// next packet it holds, or silence when it holds none.
//
// A packet's Seqnumber counts milliseconds (datatype 10) only in the current
// packet form; the legacy short form numbers its packets by datagram, which
// tells neither a gap nor a slot, so after a legacy packet gaps show only
// when the queue runs dry.

#include <cstdint>

class ConcealmentRun {
 public:
  // 180 ms bridges a burst of three lost packets. Over it the codec fades
  // its guess out (a steady tone ends 23 dB down or more), so a longer run
  // would add little but noise.
  static constexpr int kMaxConcealedPackets = 3;
  static constexpr uint32_t kPacketMs = 60;  // two 30 ms frames
  // A packet this far or farther behind the last one is not late: no packet
  // waits that long before it goes stale, so its sender's clock started
  // anew, and its audio is to be heard.
  static constexpr uint32_t kRestartedClockMs = 3000;

  // A real packet's frames took its slot, its own or, from its successor's
  // redundancy block, a lost one's. `timed`: its Seqnumber counts
  // milliseconds; `decoded`: the decoder now holds its audio to continue
  // from.
  void Restart(uint32_t sequence, bool timed, bool decoded);
  // Whether the next slot may be concealed: real audio was decoded last and
  // the run is below its bound.
  bool CanConceal() const { return decoded_ && concealed_ < kMaxConcealedPackets; }
  void Conceal() { ++concealed_; }

  // The packet belongs beyond the next slot: the slots before it are missing.
  bool IsAheadOfNextSlot(uint32_t sequence) const;
  // The next slot is the packet's predecessor's: the frames the packet
  // carries for its predecessor fill it.
  bool IsNextSlotJustBefore(uint32_t sequence) const;
  // The packet's slot has passed: it is the last packet again, one before
  // it, or one whose slot was concealed. Too late to be heard.
  bool SlotHasPassed(uint32_t sequence) const;

 private:
  // Milliseconds from the last real packet to `sequence`; the sender's clock
  // wraps, so a sequence that lies behind gives a distance above 2^31.
  uint32_t Ahead(uint32_t sequence) const { return sequence - last_; }
  bool Forward(uint32_t sequence) const { return timed_ && Ahead(sequence) > 0 && Ahead(sequence) < (1u << 31); }
  uint32_t Behind(uint32_t sequence) const { return last_ - sequence; }

  uint32_t last_ = 0;
  bool timed_ = false;
  bool decoded_ = false;
  int concealed_ = 0;
};
