#include "common/net/DatagramReassembly.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "common/base/Log.h"
#include "common/net/DatagramHeader.h"
#include "common/net/NetDataPack.h"

namespace {

// The session's datagrams in sending order. Numbers are taken in ascending
// order, starting after the widest gap between neighbours on the circle of
// 32-bit values, so that 4,294,967,294 comes before the 1 and 2 that follow it
// across the counter's wrap.
std::vector<NetDataPack*> InSendingOrder(const IndexableMap& packs) {
  std::vector<NetDataPack*> ordered;
  std::vector<uint32_t> numbers;
  for (const auto& [number, record] : packs) {
    if (record == nullptr) continue;
    ordered.push_back(static_cast<NetDataPack*>(record));
    numbers.push_back(number);
  }
  if (ordered.size() < 2) return ordered;
  size_t start = 0;
  uint32_t widest = numbers.front() - numbers.back();  // the gap that closes the circle
  for (size_t i = 1; i < numbers.size(); ++i) {
    const uint32_t gap = numbers[i] - numbers[i - 1];
    if (gap > widest) {
      widest = gap;
      start = i;
    }
  }
  std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(start), ordered.end());
  return ordered;
}

// Joins a complete run into one message; false when memory runs out.
bool JoinRun(const std::vector<NetDataPack*>& run, size_t total, uint32_t sessionId,
             std::list<job_unit_context>& out) {
  auto* buffer = static_cast<uint8_t*>(std::malloc(total > 0 ? total : 1));
  if (buffer == nullptr) return false;
  size_t offset = 0;
  for (NetDataPack* pack : run) {
    if (pack->header.length > 0) std::memcpy(buffer + offset, pack->payload.get(), pack->header.length);
    offset += pack->header.length;
    pack->delivered = true;
  }
  const NetDataPack& first = *run.front();
  job_unit_context message;
  message.group_timestamp = first.header.group_timestamp;
  message.Seqnumber = first.header.Seqnumber;
  message.Sender_ID = first.header.Sender_ID;
  message.Receiver_ID = first.header.Receiver_ID;
  message.fragment_count = first.header.fragment_count;
  message.message_code = first.header.message_code;
  message.datatype = first.header.datatype;
  message.remote_port = first.remote_port;
  message.Str = first.remoteAddress;
  message.session_ssrc = sessionId;
  message.length = static_cast<uint32_t>(total);
  message.data_buffer = buffer;
  out.push_back(message);
  return true;
}

}  // namespace

void DatagramReassembler::OnDatagram(const uint8_t* datagram, size_t size, const std::string& address,
                                     uint16_t port, int64_t now, std::list<job_unit_context>& out) {
  now_ = now;
  DatagramHeader header;
  if (!ParseDatagramHeader(datagram, size, header)) return;
  if (!MakeRoom(address, NetDataPack::HeldSize(header.length))) return;
  auto* pack = new (std::nothrow)
      NetDataPack(header, datagram + kDatagramHeaderSize, address, port, &now_, ++filings_, held_);
  if (pack == nullptr) return;
  if (!pack->HasPayload()) {
    delete pack;
    return;
  }
  const bool filed = AddSessionPacket(pack);
  ProcessUserList(out);
  if (!filed) delete pack;
}

bool DatagramReassembler::MakeRoom(const std::string& address, size_t bytes) {
  HeldMessage oldest;
  while (held_.OfAddress(address) + bytes > kMaxHeldBytesPerAddress) {
    if (!FindOldestPartialMessage(&address, oldest)) return false;
    ReportDrop(address);
    DropMessage(oldest);
  }
  while (held_.Total() + bytes > kMaxHeldBytes) {
    if (!FindOldestPartialMessage(nullptr, oldest)) return false;
    ReportDrop(address);
    DropMessage(oldest);
  }
  return true;
}

// Every held datagram belongs to a message not yet complete (complete ones
// are delivered and purged on the walk that follows their last datagram).
bool DatagramReassembler::FindOldestPartialMessage(const std::string* address, HeldMessage& oldest) {
  uint64_t oldestFiling = UINT64_MAX;
  for (auto user = UserList.begin(); user != UserList.end(); ++user) {
    if (address != nullptr && user->first.address != *address) continue;
    auto& sessions = user->second.SessionList;
    for (auto session = sessions.begin(); session != sessions.end(); ++session) {
      for (const auto& [number, record] : session->second.packs) {
        const auto* pack = static_cast<const NetDataPack*>(record);
        if (pack == nullptr || pack->filing >= oldestFiling) continue;
        oldestFiling = pack->filing;
        oldest = HeldMessage{user, session, pack->header.group_timestamp};
      }
    }
  }
  return oldestFiling != UINT64_MAX;
}

void DatagramReassembler::DropMessage(const HeldMessage& message) {
  IndexableMap& packs = message.session->second.packs;
  for (auto entry = packs.begin(); entry != packs.end();) {
    const auto* pack = static_cast<const NetDataPack*>(entry->second);
    if (pack != nullptr && pack->header.group_timestamp != message.group) {
      ++entry;
      continue;
    }
    delete pack;
    entry = packs.erase(entry);
  }
  if (!packs.empty()) return;
  auto& sessions = message.user->second.SessionList;
  sessions.erase(message.session);
  if (sessions.empty()) UserList.erase(message.user);
}

void DatagramReassembler::ReportDrop(const std::string& address) {
  if (!drops_.Count(now_)) return;
  LogToFile("a+", logPath_,
            " [WARNING] datagram reassembly full: dropping the oldest partial messages (new datagram from %s); "
            "%llu dropped in the burst before ",
            address.c_str(), static_cast<unsigned long long>(drops_.PreviousBurstSize()));
}

bool DatagramReassembler::AddSessionPacket(NetDataPack* pack) {
  const DatagramHeader& header = pack->header;
  pack->arrival = now_;
  UDPIncommingUser* user = nullptr;
  try {
    const auto entry = UserList.try_emplace(SenderKey{header.Sender_ID, pack->remoteAddress, pack->remote_port},
                                            header.Sender_ID, now_);
    user = &entry.first->second;
  } catch (...) {
    LogToFileRaw("a+", logPath_.c_str(),
                 " catch(...) NetDatagramModule::AddSessionPacket::UserList.insert FAILED::user=(%u) :::::: "
                 "session_ssrc=(%u)    \n",
                 header.Sender_ID, header.session_ssrc);
    return false;
  }
  ReassemblySession* session = nullptr;
  try {
    session = &user->SessionList.try_emplace(header.session_ssrc, header.session_ssrc, now_).first->second;
  } catch (...) {
    LogToFileRaw("a+", logPath_.c_str(),
                 " catch(...) ::UDPIncommingUser::(%u) AddSessionPacket(%u)  ::: SessionList.insert    ",
                 header.Sender_ID, header.session_ssrc);
    return false;
  }
  if (!AddIndexable(session->packs, header.Seqnumber, pack)) return false;
  session->lastActivity = now_;
  user->lastActivity = now_;
  return true;
}

void DatagramReassembler::ProcessUserList(std::list<job_unit_context>& out) {
  for (auto user = UserList.begin(); user != UserList.end();) {
    if (now_ - user->second.lastActivity >= kSenderIdleSeconds) {
      user = UserList.erase(user);
      continue;
    }
    auto& sessions = user->second.SessionList;
    for (auto session = sessions.begin(); session != sessions.end();) {
      if (now_ - session->second.lastActivity >= kSessionIdleSeconds) {
        session = sessions.erase(session);
        continue;
      }
      AssembleSessionPackets(session->second, out);
      // An empty session keeps nothing worth its memory: a later datagram
      // makes it anew.
      session = session->second.packs.empty() ? sessions.erase(session) : std::next(session);
    }
    user = sessions.empty() ? UserList.erase(user) : std::next(user);
  }
}

void DatagramReassembler::AssembleSessionPackets(ReassemblySession& session, std::list<job_unit_context>& out) {
  std::vector<NetDataPack*> run;
  size_t total = 0;
  const std::vector<NetDataPack*> ordered = InSendingOrder(session.packs);
  uint32_t group = ordered.empty() ? 0 : ordered.front()->header.group_timestamp;
  for (NetDataPack* pack : ordered) {
    if (pack->header.group_timestamp != group) {
      run.clear();
      total = 0;
    }
    run.push_back(pack);
    total += pack->header.length;
    group = pack->header.group_timestamp;
    if (pack->header.fragment_count == 1 || run.size() == pack->header.fragment_count) {
      JoinRun(run, total, session.sessionID, out);
      run.clear();
      total = 0;
    }
  }
  PurgeExpiredIndexables(session.packs);
}
