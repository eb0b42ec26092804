// Signed server commands: reading one, checking its form and its signature
// against the web-service hosts' keys, and its Data document.

#include <string>
#include <utility>

#include "agent/CoreAgent.h"
#include "agent/MsgBuilder.h"
#include "agent/ServerCommandDocument.h"
#include "common/base/Base64.h"
#include "common/crypto/RSAModule.h"
#include "common/xml/XmlDataParser.h"

namespace {

std::string Read(XmlDataParser& parser, const ElementPath& path, const char* name) {
  std::string value;
  parser.GetValue(name, path, value, false);
  return value;
}

// Only for texts in their form: digits within range, or empty for 0.
uint32_t NumberOf(const std::string& digits) { return digits.empty() ? 0 : static_cast<uint32_t>(std::stoul(digits)); }

}  // namespace

// The form is looked at before the signature: it costs less, and a text out
// of form would not be acted on even when signed.
bool MsgBuilder::ParseServerCommand(const std::string& text, const std::string& publicKey, RecordCommandInfos& record) {
  ServerCommandFields fields;
  if (!ReadServerCommandText(text, fields)) return false;
  const uint8_t command = CommandOfRequestName(fields.RequestName);
  if (!HasServerCommandForm(fields, command)) return false;
  if (!RSAModule::VerifyDataSignature(publicKey, SignedServerCommandText(fields), fields.signature)) return false;
  RecordCommandInfos read;
  read.command = command;
  read.RequestName = fields.RequestName;
  read.UserName = fields.UserName;
  read.TrafficFogKey = fields.TrafficFogKey;
  read.SessionID = NumberOf(fields.SessionID);
  read.ServerNumID = fields.ServerNumID;
  read.HostType = fields.HostType;
  read.IP = fields.IP;
  read.Port = static_cast<uint16_t>(NumberOf(fields.Port));
  read.SinkNodeType = fields.SinkNodeType;
  read.SinkNodeIP = fields.SinkNodeIP;
  read.SinkNodePort = static_cast<uint16_t>(NumberOf(fields.SinkNodePort));
  read.Data = fields.Data;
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
