// Signed server commands: reading one, checking its signature against the
// web-service hosts' keys, and its Data document.


#include <utility>

#include "agent/CoreAgent.h"
#include "agent/MsgBuilder.h"
#include "agent/SecureEnvelope.h"
#include "common/base/Base64.h"
#include "common/crypto/RSAModule.h"
#include "common/net/SocketHelpers.h"
#include "common/xml/XmlDataParser.h"

namespace {

const ElementPath kCommandRoot = {"Request"};

struct CommandName {
  const char* requestName;
  uint8_t command;
};
constexpr CommandName kCommandNames[] = {
    {"StartRecordRequest", kStartRecording},
    {"StartCriticalRecordRequest", kStartRecording},
    {"StopRecordRequest", kStopRecording},
    {"StartReplayRequest", kReplayRecording},
    {"DeleteRecordRequest", kDeleteRecording},
    {"StartLiveMonitoringRequest", kStartMonitoring},
    {"StartJumboLiveMonitoringRequest", kStartMonitoring},
    {"StopLiveMonitoringRequest", kStopMonitoring},
    {"StopJumboLiveMonitoringRequest", kStopMonitoring},
    {"PlatformServiceRequestCallInterruption", kCallInterruption},
    {"PlatformServiceRequestCallBargein", kCallBargeIn},
};

uint8_t CommandOfRequestName(const std::string& name) {
  for (const CommandName& entry : kCommandNames)
    if (name == entry.requestName) return entry.command;
  return 0;
}

std::string Read(XmlDataParser& parser, const ElementPath& path, const char* name) {
  std::string value;
  parser.GetValue(name, path, value, false);
  return value;
}

// Digits only, with a value within `limit`; an empty (missing) text reads 0.
bool ReadDigitsWithin(const std::string& text, uint64_t limit, uint64_t& value) {
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return false;
  }
  return true;
}

bool IsEmptyOrDottedQuad(const std::string& ip) { return ip.empty() || IsDottedQuadIPv4(ip); }

// The numbers and addresses a verified command carries are used as they
// stand (sockets, session lookups), so a signature alone is not trusted to
// have made them well-formed.
bool ReadNumbersAndAddresses(const std::string& session, const std::string& port, const std::string& sinkPort,
                             RecordCommandInfos& read) {
  uint64_t sessionValue = 0, portValue = 0, sinkPortValue = 0;
  if (!ReadDigitsWithin(session, 0xFFFFFFFFull, sessionValue) || !ReadDigitsWithin(port, 0xFFFFull, portValue) ||
      !ReadDigitsWithin(sinkPort, 0xFFFFull, sinkPortValue) || !IsEmptyOrDottedQuad(read.IP) ||
      !IsEmptyOrDottedQuad(read.SinkNodeIP))
    return false;
  read.SessionID = static_cast<uint32_t>(sessionValue);
  read.Port = static_cast<uint16_t>(portValue);
  read.SinkNodePort = static_cast<uint16_t>(sinkPortValue);
  return true;
}

}  // namespace

bool MsgBuilder::ParseServerCommand(const std::string& text, const std::string& publicKey, RecordCommandInfos& record) {
  XmlDataParser parser;
  parser.Parse(text);
  if (!parser.IsParsed() || parser.FindElement(kCommandRoot) == nullptr) return false;
  RecordCommandInfos read;
  read.RequestName = Read(parser, kCommandRoot, "RequestName");
  read.UserName = Read(parser, kCommandRoot, "UserName");
  read.TrafficFogKey = Read(parser, kCommandRoot, "TrafficFogKey");
  const std::string session = Read(parser, kCommandRoot, "SessionID");
  read.ServerNumID = Read(parser, kCommandRoot, "ServerNumID");
  read.HostType = Read(parser, kCommandRoot, "HostType");
  read.IP = Read(parser, kCommandRoot, "IP");
  const std::string port = Read(parser, kCommandRoot, "Port");
  read.SinkNodeType = Read(parser, kCommandRoot, "SinkNodeType");
  read.SinkNodeIP = Read(parser, kCommandRoot, "SinkNodeIP");
  // The sink's port is part of the command only together with its type and
  // address.
  const bool hasSink = !read.SinkNodeType.empty() && !read.SinkNodeIP.empty();
  const std::string sinkPort = hasSink ? Read(parser, kCommandRoot, "SinkNodePort") : std::string();
  read.Data = Read(parser, kCommandRoot, "Data");
  const std::string signature = Read(parser, kCommandRoot, envelope_names::kCheckDigest);

  const std::string signedText = read.RequestName + read.UserName + read.TrafficFogKey + session + read.ServerNumID +
                                 read.HostType + read.IP + port + read.SinkNodeType + read.SinkNodeIP + sinkPort +
                                 read.Data;
  if (!RSAModule::VerifyDataSignature(publicKey, signedText, signature)) return false;
  read.command = CommandOfRequestName(read.RequestName);
  if (read.command == 0) return false;
  if (!ReadNumbersAndAddresses(session, port, sinkPort, read)) return false;
  if (read.command == kStartRecording) ParseServerCommandData(read);
  record = std::move(read);
  return true;
}

bool MsgBuilder::ParseServerCommandData(RecordCommandInfos& record) {
  std::string document;
  Base64DecodeToString(record.Data, document);
  if (document.empty()) return false;
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed()) return false;
  const ElementPath data = {"Data"};
  record.contractId = Read(parser, data, "contractId");
  record.siteId = Read(parser, data, "siteId");
  record.Requestor = Read(parser, data, "Requestor");
  record.CloudStorageInd = Read(parser, data, "CloudStorageInd");
  record.videoBackendId = Read(parser, data, "videoBackendId");
  record.webRtcStatus = Read(parser, data, "webRtcStatus");
  record.codeName = Read(parser, data, "codeName");
  record.recBaseBucket = Read(parser, data, "recBaseBucket");
  record.recCryptoPathsFeature = Read(parser, data, "recCryptoPathsFeature");
  return !record.siteId.empty();
}

bool VerifyServerCommandByHostKeys(const HostList& hosts, const std::string& text, RecordCommandInfos& record) {
  for (const HostDataSet& host : hosts)
    if (MsgBuilder::ParseServerCommand(text, host.PublicKey, record)) return true;
  return false;
}

bool CoreAgent::VerifyServerCommandByHostKeys(const std::string& text, RecordCommandInfos& record) const {
  return ::VerifyServerCommandByHostKeys(builder_.WebServiceHosts(), text, record);
}
