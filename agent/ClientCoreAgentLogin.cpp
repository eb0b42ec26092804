// The login's certificate registration, the own host registration and the
// logout of the agent.

#include <chrono>

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/HostRegistration.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"
#include "common/net/SocketHelpers.h"

namespace {

constexpr const char* kOwnEndpointType = "36";
constexpr size_t kShortestRecordCommand = 11;
constexpr auto kPauseAfterLogout = std::chrono::milliseconds(500);

}  // namespace

int ClientCoreAgent::RegisterAgentCertificate(const LoginContext& login, const std::string& userName,
                                              const std::string& authenticationProof, std::string& numericId,
                                              std::string& userType, std::string& errorText) {
  if (!Builder().GenerateKeyPair()) {
    errorText = "RSA Keys Generation failed .Application will exit...";
    return kKeyGenerationFailed;
  }
  const HostList hosts = Builder().WebServiceHosts();
  for (const HostDataSet& host : hosts) {
    const int32_t transport = MsgBuilder::GetTransportOfHostType(host.HostType, nullptr);
    if (Builder().RegisterCertificate(login, host.HostIP, host.HttpRessourcePath, host.HostPort, transport,
                                      host.PublicKey, userName, authenticationProof, numericId, userType,
                                      errorText)) {
      OnCertificateRegistered(authenticationProof);
      return kRegistered;
    }
  }
  return kNoHostAnswered;
}

void ClientCoreAgent::OnCertificateRegistered(const std::string& authenticationProof) {
  Builder().SetAuthenticationProof(authenticationProof);
  SetMyID(LeadingDecimal(Builder().MyCertificate().UserNumIDText));
  AddMyHost(kOwnEndpointType, static_cast<uint16_t>(ReceiverPortC()), "", 0);
  hostRegistrationTime_ = now_();
  StartWorkerTask(WTASK_HOST_REGISTRATION, nullptr, GetCurrentRecordCommand(0), "",
                  static_cast<int32_t>(GetMyNumericID()), 0, 0, 0);
}

bool ClientCoreAgent::RegisterMyHosts(const WebSettingsSnapshot* snapshot, const std::string& recordCommand,
                                      std::string& errorText) {
  if (snapshot == nullptr || !IsRegistered()) {
    errorText = "INVALID STATE";
    return false;
  }
  HostList hosts;
  RecordCommandInfos record;
  // While the calls run through a recorder, the client is reached there.
  if (recorderConnected_ && recordCommand.size() >= kShortestRecordCommand &&
      ::VerifyServerCommandByHostKeys(snapshot->webServiceHosts, recordCommand, record)) {
    hosts.emplace_back(kRelayerHostType, GetMyNumericID(), "", record.IP, record.Port, "", "", 0);
  } else {
    CopyMyHosts(hosts);
  }
  std::string relayIp, relayPortText;
  const bool published = PublishMyUserHostInfos(Builder(), snapshot, hosts, errorText, relayIp, relayPortText);
  std::lock_guard<std::mutex> guard(registrationRelayerMutex_);
  registrationRelayerIp_ = relayIp;
  if (!published || recorderRelayers_ != 0) return published;
  uint16_t port = 0;
  // The relay address is the service's answer: only a usable one is filed.
  if (!IsDottedQuadIPv4(relayIp) || !ParsePortText(relayPortText, port)) {
    LogToFile("a+", LogPath(), "  RegisterMyHosts : relay address not used : IP=%s Port=%s  ", relayIp.c_str(),
              relayPortText.c_str());
    return published;
  }
  registrationRelayerPort_ = port;
  AddRelayerHost(kRelayerHostType, kRelayerNumericId, "MAC", relayIp, port, "", "");
  return published;
}

std::string ClientCoreAgent::RegistrationRelayerIp() const {
  std::lock_guard<std::mutex> guard(registrationRelayerMutex_);
  return registrationRelayerIp_;
}

void ClientCoreAgent::SendBindingDestroyToAll() {
  for (auto& entry : CloudUsers()) {
    auto* peer = static_cast<CloudUser*>(entry.second);
    if (peer == nullptr) continue;
    const std::string& key = peer->exchange.certificate.FogKey;
    SendToHost(peer, BINDING_DESTROY, reinterpret_cast<const uint8_t*>(key.c_str()),
               static_cast<uint32_t>(key.size() + 1), true, 0, false);
  }
  ClearIndexables(CloudUsers());
}

void ClientCoreAgent::ResetLoginState() {
  ResetIdentity();
  currentRecordCommand_.clear();
  liveSinkCommands_.clear();
  acknowledgedRecordCommands_.clear();
  actedCommands_.Clear();
}

void ClientCoreAgent::Logout() {
  SendBindingDestroyToAll();
  ResetLoginState();
  Pause(kPauseAfterLogout);
}
