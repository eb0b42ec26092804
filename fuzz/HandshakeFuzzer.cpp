// libFuzzer target for the peer handshake (codes 65 to 72) between two real
// agents, alice and bob, whose certificates one service key signed (made
// once). The target is the network between them: every datagram that an
// agent sends lands in the target's sockets and joins a pool, which starts
// with each agent's CERT_REQST; the input says which to deliver, and how to
// tamper with it on the way.
//
// Input: steps of two bytes, the pool entry to deliver (its index) and a
// tampering: 0 none; 1 one payload byte changed (two more bytes: where, and
// what to XOR it with); 2 another code (one byte; drawing the message's own
// code leaves it as sent); 3 another sender (one
// byte); 4 another message number (one byte added; only the messages under
// the cipher read it); 5 the payload cut (one byte: the share kept); 6 sent
// back to its sender, under its addressee's id; 7 none, but from another
// address of the target. Each input starts from empty peer tables.
//
// Invariants, on the peer table of the agent that receives (its peers'
// endpoints, certificates, handshake texts and flags, ciphers and the numbers
// they handed out or took):
// - a CERT_REQST (65) changes nothing;
// - a SESSION_AES_128_ANSWER (68) changes nothing unless the agent awaited it
//   (its channel request went out and took no answer since) and its bytes are
//   the responder's (a 68 carries nothing fresh, so one replayed counts);
// - a BINDING_REQUEST, BINDING_ANSWER or BINDING_DESTROY (70, 71, 72)
//   changes nothing unless it is the peer's own, unchanged, delivered for the
//   first time: a replayed, reflected, forged or altered one changes nothing
//   (70 and 71 carry the same text, so one passed off as the other counts
//   as unchanged);
// - whatever arrives, the peer table holds only the other user, with the
//   certificate that the service signed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/records/CloudUser.h"
#include "common/net/DatagramHeader.h"
#include "fuzz/CertifiedIdentity.h"
#include "fuzz/InvariantCheck.h"

namespace {

constexpr uint32_t kAliceId = 1001;
constexpr uint32_t kBobId = 1002;
constexpr uint32_t kStrangerId = 1003;

int Unhandled(int, job_unit_context* job, void*) {
  std::free(job->data_buffer);
  job->data_buffer = nullptr;
  return 0;
}

// A loopback socket whose datagrams the target reads without waiting.
struct Sink {
  Sink() {
    socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port = ntohs(address.sin_port);
  }
  ~Sink() { close(socket); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  int socket = -1;
  uint16_t port = 0;
};

struct Message {
  DatagramHeader header;
  std::vector<uint8_t> payload;
  int deliveries = 0;  // unaltered ones
};

struct Party {
  Party(const ServiceKey& service, uint32_t id, const std::string& name)
      : agent(&Unhandled, nullptr, "/dev/null") {
    agent.Initialize(name, 0);
    agent.SetPause([](std::chrono::milliseconds) {});
    agent.StartUDPRemoteReceiver(0);
    identity = Certify(agent.Builder(), service, id, name, name + " Full");
    agent.SetMyID(id);
  }
  Message CertificateRequest(uint32_t receiver) {
    std::string document;
    uint32_t length = 0;
    agent.Builder().GetMyCertificateText(document, length);
    Message request;
    request.header.message_code = CERT_REQST;
    request.header.datatype = 2;
    request.header.Sender_ID = agent.GetMyNumericID();
    request.header.Receiver_ID = receiver;
    request.header.session_ssrc = agent.SessionSSRC();
    request.header.group_timestamp = 1;
    request.payload.assign(document.c_str(), document.c_str() + length);
    return request;
  }
  ClientCoreAgent agent;
  CertifiedIdentity identity;
};

std::string Bytes(const MallocBytes& bytes, int length) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length)) : std::string();
}

struct World {
  World() : alice(service, kAliceId, "alice"), bob(service, kBobId, "bob") {}

  Party& Of(uint32_t id) { return id == kBobId ? bob : alice; }
  Party& Other(const Party& party) { return &party == &alice ? bob : alice; }

  void Reset() {
    for (Party* party : {&alice, &bob}) {
      ClearIndexables(party->agent.CloudUsers());
      party->agent.SequenceCounter() = CoreAgent::kFirstCounterValue;
      party->agent.GroupCounter() = CoreAgent::kFirstCounterValue;
    }
    Collect();
    pool.clear();
    numbers.clear();
    pool.push_back(alice.CertificateRequest(kBobId));
    pool.push_back(bob.CertificateRequest(kAliceId));
  }

  // Every datagram sent since the last call joins the pool.
  void Collect() {
    for (const Sink* sink : {&first, &second}) {
      uint8_t buffer[kMaxReceiveSize];
      for (;;) {
        const ssize_t got = recv(sink->socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        Message sent;
        if (!ParseDatagramHeader(buffer, static_cast<size_t>(got), sent.header)) continue;
        sent.payload.assign(buffer + kDatagramHeaderSize, buffer + kDatagramHeaderSize + sent.header.length);
        numbers.insert(sent.header.group_timestamp);
        pool.push_back(sent);
      }
    }
  }

  // What a handshake message may change in the agent's peer table, but the
  // times of last activity.
  std::string Snapshot(Party& party) {
    std::string text;
    for (const auto& [id, entry] : party.agent.CloudUsers()) {
      auto* peer = static_cast<CloudUser*>(entry);
      text += "peer " + std::to_string(id);
      if (peer == nullptr) continue;
      const RequestInfos& exchange = peer->exchange;
      text += "|" + std::to_string(peer->channelAnswerAwaited) + "|" + std::to_string(exchange.SessionID) + "|" +
              exchange.KeyText + "|" + exchange.IVText + "|" + exchange.suite + "|" +
              exchange.certificate.UserNumIDText + "|" + exchange.certificate.RSAKeyValueText + "|" +
              std::to_string(exchange.loginTime) + "\n";
      for (const HostDataSet& endpoint : peer->endpoints) {
        text += " endpoint " + endpoint.HostType + "|" + endpoint.HostIP + "|" + std::to_string(endpoint.HostPort) + "\n";
      }
      if (const NetworkSession* cipher = peer->session.get()) {
        text += " cipher " + std::to_string(cipher->ready) + "|" + Bytes(cipher->key, cipher->keyLength) + "|" +
                Bytes(cipher->iv, cipher->ivLength) + "|" + std::to_string(cipher->ownParity) + "|" +
                std::to_string(cipher->highestOwnMessageNumber) + "|";
        for (const uint32_t number : numbers) text += cipher->replayWindow.IsFresh(number) ? '1' : '0';
        text += "\n";
      }
    }
    return text;
  }

  // Only the other user, as certified, is ever a peer.
  void CheckPeers(Party& party) {
    const UserCertificate& other = Other(party).identity.certificate;
    for (const auto& [id, entry] : party.agent.CloudUsers()) {
      const auto* peer = static_cast<const CloudUser*>(entry);
      Check(id == std::stoul(other.UserNumIDText) && peer != nullptr &&
                peer->exchange.certificate.UserNumIDText == other.UserNumIDText &&
                peer->exchange.certificate.RSAKeyValueText == other.RSAKeyValueText,
            "only the certified other user is a peer");
    }
  }

  bool Awaits(Party& party, uint32_t senderId) {
    const CloudUser* peer = party.agent.FindCloudUser(senderId);
    return peer != nullptr && peer->channelAnswerAwaited;
  }

  ServiceKey service;
  Sink first;
  Sink second;
  Party alice;
  Party bob;
  std::vector<Message> pool;
  std::set<uint32_t> numbers;
};

// 70 and 71 carry the same text.
bool IsBindingText(uint8_t code) { return code == BINDING_REQUEST || code == BINDING_ANSWER; }

bool IsBinding(uint8_t code) { return code == BINDING_REQUEST || code == BINDING_ANSWER || code == BINDING_DESTROY; }

void Deliver(Party& party, const Message& message, uint16_t sourcePort) {
  job_unit_context job;
  job.message_code = message.header.message_code;
  job.datatype = message.header.datatype;
  job.group_timestamp = message.header.group_timestamp;
  job.Seqnumber = message.header.Seqnumber;
  job.session_ssrc = message.header.session_ssrc;
  job.Sender_ID = message.header.Sender_ID;
  job.Receiver_ID = message.header.Receiver_ID;
  job.fragment_count = 1;
  job.Str = "127.0.0.1";
  job.remote_port = sourcePort;
  job.length = static_cast<uint32_t>(message.payload.size());
  if (!message.payload.empty()) {
    job.data_buffer = static_cast<uint8_t*>(std::malloc(message.payload.size()));
    std::memcpy(job.data_buffer, message.payload.data(), message.payload.size());
  }
  party.agent.RouteMessage(job);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  world.Reset();
  size_t at = 0;
  while (at + 2 <= size) {
    Message& entry = world.pool[data[at] % world.pool.size()];
    const uint8_t tampering = data[at + 1] & 7;
    at += 2;
    Message message = entry;
    Party* receiver = &world.Of(message.header.Receiver_ID);
    const Party& sender = world.Of(message.header.Sender_ID);
    uint16_t source = world.first.port;
    bool altered = true;
    const uint8_t argument = at < size ? data[at] : 0;
    switch (tampering) {
      case 1:
        if (at + 2 > size || message.payload.empty()) continue;
        message.payload[data[at] * message.payload.size() / 256] ^= data[at + 1] != 0 ? data[at + 1] : 1;
        at += 2;
        break;
      case 2:
        message.header.message_code = static_cast<uint8_t>(CERT_REQST + argument % 8);
        // The code drawn may be the message's own: then it arrives as sent.
        altered = message.header.message_code != entry.header.message_code &&
                  !(IsBindingText(entry.header.message_code) && IsBindingText(message.header.message_code));
        ++at;
        break;
      case 3:
        message.header.Sender_ID = argument % 3 == 0 ? kAliceId : argument % 3 == 1 ? kBobId : kStrangerId;
        altered = message.header.Sender_ID != entry.header.Sender_ID;
        ++at;
        break;
      case 4:
        // Only the messages under the cipher take their number from it.
        message.header.group_timestamp += argument != 0 ? argument : 1;
        altered = IsBinding(message.header.message_code);
        ++at;
        break;
      case 5:
        message.payload.resize(argument * message.payload.size() / 256);
        ++at;
        break;
      case 6:
        message.header.Sender_ID = entry.header.Receiver_ID;
        message.header.Receiver_ID = entry.header.Sender_ID;
        receiver = &world.Of(message.header.Receiver_ID);
        altered = receiver != &world.Other(sender);
        break;
      case 7:
        source = world.second.port;
        altered = false;
        break;
      default:
        altered = false;
        break;
    }
    const uint8_t code = message.header.message_code;
    // Only the deliveries of the entry as it stands count: an altered copy
    // that was refused leaves the genuine one fresh.
    const bool firstDelivery = !altered && entry.deliveries++ == 0;
    const bool awaited = world.Awaits(*receiver, message.header.Sender_ID);
    world.numbers.insert(message.header.group_timestamp);
    const std::string before = world.Snapshot(*receiver);
    Deliver(*receiver, message, source);
    const bool mayChange = code == SESSION_AES_128_ANSWER ? awaited && !altered
                           : IsBinding(code)             ? firstDelivery && !altered
                                                         : code != CERT_REQST;
    if (!mayChange) Check(world.Snapshot(*receiver) == before, "an unawaited or foreign message changes nothing");
    world.CheckPeers(*receiver);
    world.Collect();
  }
  return 0;
}
