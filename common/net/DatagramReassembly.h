#pragma once
// Joins the datagrams of one message. Datagrams are filed by sender, source
// address and port, and session; within a session, the datagrams of one group
// that are present, taken in datagram-number order (across the counter's
// wrap), form a message once their count reaches the message's fragment count.
//
// Held state ages only when a datagram arrives: datagrams go about one to two
// seconds after their arrival, sessions 16 and senders 18 seconds after their
// last filed datagram.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>

#include "common/base/Indexable.h"
#include "common/base/JobUnitContext.h"

class NetDataPack;

struct ReassemblySession {
  ReassemblySession(uint32_t id, int64_t now) : sessionID(id), lastActivity(now) {}
  ~ReassemblySession() { ClearIndexables(packs); }
  ReassemblySession(const ReassemblySession&) = delete;
  ReassemblySession& operator=(const ReassemblySession&) = delete;

  uint32_t sessionID;
  int64_t lastActivity;
  IndexableMap packs;  // NetDataPack by Seqnumber
};

struct UDPIncommingUser {
  UDPIncommingUser(uint32_t id, int64_t now) : senderID(id), lastActivity(now) {}

  uint32_t senderID;
  int64_t lastActivity;
  std::map<uint32_t, ReassemblySession> SessionList;
};

// Datagrams of one sender id from two source addresses or ports are never
// joined.
struct SenderKey {
  uint32_t senderID;
  std::string address;
  uint16_t port;
  bool operator<(const SenderKey& other) const {
    return std::tie(senderID, address, port) < std::tie(other.senderID, other.address, other.port);
  }
};

class DatagramReassembler {
 public:
  static constexpr int64_t kSessionIdleSeconds = 16;
  static constexpr int64_t kSenderIdleSeconds = 18;

  explicit DatagramReassembler(const std::string& logPath) : logPath_(logPath) {}
  DatagramReassembler(const DatagramReassembler&) = delete;
  DatagramReassembler& operator=(const DatagramReassembler&) = delete;

  // Files one datagram received at `now` (seconds) from `address`:`port` and
  // appends every message that is now complete to `out`; each record's buffer
  // passes to the caller. A datagram that fails the header checks is dropped.
  void OnDatagram(const uint8_t* datagram, size_t size, const std::string& address, uint16_t port, int64_t now,
                  std::list<job_unit_context>& out);

 private:
  bool AddSessionPacket(NetDataPack* pack);
  void ProcessUserList(std::list<job_unit_context>& out);
  void AssembleSessionPackets(ReassemblySession& session, std::list<job_unit_context>& out);

  std::string logPath_;
  int64_t now_ = 0;
  std::map<SenderKey, UDPIncommingUser> UserList;
};
