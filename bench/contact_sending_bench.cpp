// The cost of one media bundle on the sending side: a 1,400-byte bundle
// encrypted for one contact session and sent as two datagrams over loopback
// to a receiver that reassembles and drops it. Goal: under 50 us per call.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "agent/ContactTable.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/net/NetDatagramModule.h"

namespace {

constexpr uint32_t kOwnId = 77;
constexpr uint32_t kContactId = 900;
constexpr uint32_t kSessionId = 31;
constexpr uint32_t kFrameMilliseconds = 30;

// Receives for the far end and for the agent's application alike.
int DropMessage(int, job_unit_context* message, void*) {
  std::free(message->data_buffer);
  return 0;
}

// A contact at the receiver's port with one ready session.
void AddContactWithSession(ClientCoreAgent& agent, uint16_t port) {
  UserContactInfos user;
  user.UserNumericID = kContactId;
  user.UserName = "bench";
  AddOrUpdateContact(&user, agent.Contacts(), false);
  auto& contact = *static_cast<NetworkContact*>(agent.Contacts().at(kContactId));
  contact.endpoint = HostDataSet("35", kContactId, "", "127.0.0.1", port, "", "", 0);
  RequestInfos exchange;
  exchange.suite = kSessionSuite;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Base64EncodeToString(key, 16, exchange.KeyText);
  Base64EncodeToString(key, 16, exchange.IVText);
  auto* session = new NetworkSession(kSessionId);
  session->Init(exchange, kOwnId, kContactId);
  AddIndexable(contact.sessions, kSessionId, session);
}

void BundleToOneSession(benchmark::State& state) {
  char folderTemplate[] = "/tmp/contact-sending-bench-XXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  NetDatagramModule receiver("");
  const int port = receiver.StartRandomPortReceiver(&DropMessage, nullptr);
  {
    ClientCoreAgent agent(&DropMessage, nullptr, folder + "/agent.log");
    agent.Initialize("bench", 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(kOwnId);
    AddContactWithSession(agent, static_cast<uint16_t>(port));
    const std::vector<uint8_t> bundle(1400, 0x5A);
    uint32_t sequence = 5;
    uint32_t timestamp = 0;
    for (auto _ : state) {
      timestamp += kFrameMilliseconds;
      uint32_t proposed = timestamp;
      const int32_t sent = agent.SendToAllContactSessions(217, 100, sequence, proposed, bundle.data(),
                                                          static_cast<uint32_t>(bundle.size()), 0);
      if (sent <= 0) state.SkipWithError("the bundle was not sent");
    }
    state.SetItemsProcessed(state.iterations());
    agent.StopNetworkAgentRoutine();
  }
  receiver.StopReceiver();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BundleToOneSession)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
