#include "agent/ClientCoreAgent.h"

#include "agent/records/NetworkContact.h"
#include "common/base/Log.h"

ClientCoreAgent::ClientCoreAgent(AgentApplicationCallback callback, void* context, const std::string& logPath)
    : CoreAgent(callback, context, logPath) {}

ClientCoreAgent::~ClientCoreAgent() {
  ClearContacts(contacts_);
  ClearIndexables(monitorTargets_);
}

int ClientCoreAgent::Initialize(const std::string& name, int value) {
  platformTag_ = "osx";
  return CoreAgent::Create(name + "|" + platformTag_, true, value) ? 1 : 0;
}

void ClientCoreAgent::StopNetworkAgentRoutine() {
  if (StopReceivers()) LogToFile("a+", LogPath(), "NetworkAgentRoutine EXIT!!!!!   ");
}

void ClientCoreAgent::ClearContactTable() { ClearContacts(contacts_); }

int ClientCoreAgent::GetSessionEntryCount() const {
  size_t count = 0;
  for (const auto& entry : contacts_) {
    const auto* contact = dynamic_cast<const NetworkContact*>(entry.second);
    if (contact != nullptr) count += contact->sessionRequests.size() + contact->sessions.size();
  }
  return static_cast<int>(count);
}
