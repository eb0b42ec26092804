#pragma once
// The agent's incoming message list: received datagrams, worker-task results,
// bridge requests and the agent's own posts, appended from any thread and
// taken whole by the manager thread's step.
//
// Between two takes, messages from the network may hold at most
// kMaxNetworkBytes: the manager thread can be held up for seconds (a prompt, a
// logoff's waits) while datagrams keep coming. Beyond that, new network
// messages are dropped, with one log line per burst; internal posts always
// get in.
//
// The known senders (the service's hosts, relays and bound peers, whose
// addresses the manager thread hands over) have a room of that size of their
// own, and their messages are taken ahead of strangers', of which one take
// holds at most kStrangersPerTake: a flood from any number of spoofed
// addresses fills the strangers' room only, and a command of the service's
// that comes during one waits for one slice of it, not for the whole room.
// One stranger's address holds at most kMaxBytesPerStranger of that room:
// a host that floods from its own address leaves room for the first contact
// of a peer that is not bound yet.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"

class IncomingMessageList {
 public:
  // A call's media, a few hundred kilobytes a second, over the 30 s that the
  // longest prompt holds the manager thread, with room to spare.
  static constexpr size_t kMaxNetworkBytes = 16u << 20;
  // Strangers' messages that wait their turn cost a few tens of microseconds
  // each in a Release build (a digest, a form, a budget): one take's share of
  // them holds the manager thread for a pass of a few milliseconds. What
  // remains is taken by the next pass, which comes within 30 ms.
  static constexpr size_t kStrangersPerTake = 256;
  static constexpr size_t kMaxBytesPerStranger = kMaxNetworkBytes / 16;

  explicit IncomingMessageList(const std::string& logPath) : logPath_(logPath) {}

  // Appends a copy; the list takes over the data buffer. False, with the
  // buffer freed, when the record is dropped or cannot be stored.
  bool Push(const job_unit_context& record);
  // Every record from the known and every internal post, then the first
  // kStrangersPerTake of the strangers', each kind in arrival order; the
  // caller now owns their buffers.
  std::list<job_unit_context> Take();
  // Strangers' messages that the last take left for the next one.
  bool StrangersWaiting();
  // The addresses of the known senders from now on.
  void SetKnownSources(std::set<std::string> addresses);
  // Called on the producer's thread after every record taken in, so that the
  // consumer need not look for work on a timer. Set it before any producer
  // runs.
  void SetArrivalHook(std::function<void()> hook) { arrivalHook_ = std::move(hook); }
  // Runs the arrival hook for work handed to the consumer past this list.
  void SignalArrival() const {
    if (arrivalHook_) arrivalHook_();
  }

 private:
  // A room for network messages: the records and their bytes.
  struct Room {
    LockedJobList<job_unit_context> records;
    size_t bytes = 0;
    size_t count = 0;
  };

  bool Store(const job_unit_context& record);
  bool StoreFromNetwork(const job_unit_context& record);
  // Whether the record fits its room, and its sender's part of it.
  bool HasRoomFor(const Room& room, const job_unit_context& record) const;
  void ReportDrop(const job_unit_context& record);

  const std::string logPath_;
  std::function<void()> arrivalHook_;
  // Internal posts and the known senders' messages.
  Room known_;
  Room strangers_;
  // The bytes that each stranger's address holds in its room; an address
  // leaves when it holds none.
  std::unordered_map<std::string, size_t> strangerBytes_;
  // Held over a network message's count and store, and over a take, so
  // that the counts always match the rooms.
  std::mutex roomsMutex_;
  std::set<std::string> knownSources_;
  std::mutex dropsMutex_;
  DropBurst drops_;
};
