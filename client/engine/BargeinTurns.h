#pragma once
// Who may play a barge-in. Each control text starts a player thread of its
// own, and the players of overlapping barge-ins would otherwise share the
// audio engine's barge-in state and the barge-in mode: the older one would
// end the newer's prompt and reset the mode under it. So every admitted text
// takes a turn, numbered in order of arrival, and the newest turn supersedes
// all older ones:
// - one player at a time holds the audio engine's barge-in state; a newer
//   player waits until the holder lets go, which the holder does at its next
//   check once it sees itself superseded;
// - only the newest turn writes the mode after the text that set it.
// The mode is written under the turns' lock, so an older player's last write
// can never land after a newer text's first. Players are started on behalf of
// datagrams and so are bounded: a text that finds kMaximumPlayers running gets
// no turn.
//
// Threads: Admit on the manager thread, the rest on the player threads;
// StopAndWait (also run by the destructor) by the owner before anything that
// the players use goes away.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class BargeinTurns {
 public:
  static constexpr size_t kMaximumPlayers = 4;
  using Turn = uint64_t;
  static constexpr Turn kNoTurn = 0;

  explicit BargeinTurns(std::atomic<uint16_t>& mode) : mode_(mode) {}
  ~BargeinTurns() { StopAndWait(); }
  BargeinTurns(const BargeinTurns&) = delete;
  BargeinTurns& operator=(const BargeinTurns&) = delete;

  // Sets the mode for a new control text, then, unless the bound is reached,
  // calls `start` with the next turn; `start` reports whether the player runs
  // (it is called under the lock: it may start the thread, not wait for it).
  // The turn given, which now supersedes all others, or kNoTurn.
  Turn Admit(uint16_t mode, const std::function<bool(Turn)>& start);

  bool IsSuperseded(Turn turn) const;
  // Waits until no other player holds the engine's barge-in state and takes
  // it; false, without taking it, once `turn` is superseded.
  bool AwaitEngine(Turn turn);
  void ReleaseEngine(Turn turn);
  // Sets the mode when `turn` is the newest; false otherwise.
  bool SetModeIfNewest(Turn turn, uint16_t mode);
  // A player's last call: after it the player touches nothing of its owner.
  void Leave();

  size_t Running() const;
  // Supersedes every turn, admits no more and waits until every player has
  // left.
  void StopAndWait();

 private:
  bool IsSupersededLocked(Turn turn) const { return stopping_ || turn != newest_; }

  std::atomic<uint16_t>& mode_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Turn newest_ = kNoTurn;
  Turn engineHolder_ = kNoTurn;
  size_t running_ = 0;
  bool stopping_ = false;
};
