#include "ClientCoreAgent.h"

#include "Log.h"

ClientCoreAgent::ClientCoreAgent(AgentApplicationCallback callback, void* context, const std::string& logPath)
    : callback_(callback), context_(context), logPath_(logPath) {}

ClientCoreAgent::~ClientCoreAgent() { ClearIndexables(monitorTargets_); }

int ClientCoreAgent::Initialize(const std::string& name, int /*value*/) {
  platformTag_ = "osx";
  agentName_ = name + "|" + platformTag_;
  return 1;
}

void ClientCoreAgent::StartUDPRemoteReceiver(unsigned short port) {
  LogToFile("a+", logPath_, "  CoreAgent::StartUDPRemoteReceiver port=%u : no datagram transport in this build  ", port);
}
