// libFuzzer target for signed server commands (CMD_REC, CMD_REC_STOP and
// their acknowledgement). Input: one byte of settings, then either (bit 0
// clear) a command document, which must never verify (the target's signing
// key is its own), or (bit 0 set) the twelve fields of a command in signed
// order separated by '|', which the target signs as the web service does,
// and a last piece of edits. Without bit 1 each pair of edit bytes moves one
// cut between neighbouring fields by a signed step (the signature still
// holds); with bit 1 the edit bytes after the first two are written into the
// printed document at the offset those two give.
//
// Invariants: reading never crashes or reads out of bounds; and a command
// that verifies and would act for the signed command's user (its user name
// and traffic key, as the agent requires) carries the signed RequestName
// and, where the agent reads the nodes or Data (record and monitoring starts,
// monitoring stops), the signed HostType and SinkNodeType at their signed
// places and a record start's signed Data. Characters only move across the
// neighbours that no form separates (agent/ServerCommandDocument.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "agent/MsgBuilder.h"
#include "agent/SecureEnvelope.h"
#include "agent/ServerCommandDocument.h"
#include "common/base/SplitString.h"
#include "common/crypto/RSAModule.h"
#include "common/xml/XmlDataParser.h"
#include "fuzz/FuzzSigningKey.h"

namespace {

// The elements in signed order, SinkNodePort in its place.
const char* const kElementNames[] = {"RequestName", "UserName",     "TrafficFogKey", "SessionID",
                                     "ServerNumID", "HostType",     "IP",            "Port",
                                     "SinkNodeType", "SinkNodeIP",  "SinkNodePort",  "Data"};
constexpr size_t kFieldCount = sizeof kElementNames / sizeof kElementNames[0];
constexpr size_t kHostTypeField = 5, kSinkNodeTypeField = 8;

std::vector<std::string> ElementTexts(const ServerCommandFields& f) {
  return {f.RequestName, f.UserName,     f.TrafficFogKey, f.SessionID,  f.ServerNumID,  f.HostType,
          f.IP,          f.Port,         f.SinkNodeType,  f.SinkNodeIP, f.SinkNodePort, f.Data};
}

std::string Document(const std::vector<std::string>& texts, const std::string& signature) {
  XmlDataParser parser;
  parser.Parse("<Request></Request>");
  for (size_t i = 0; i < kFieldCount; ++i) parser.AddElement({"Request"}, kElementNames[i], texts[i]);
  parser.AddElement({"Request"}, envelope_names::kCheckDigest, signature);
  std::string document;
  parser.Print(document);
  return document;
}

ServerCommandFields Reread(const std::string& document) {
  XmlDataParser parser;
  parser.Parse(document);
  return ReadServerCommandFields(parser);
}

// Where a field starts in the signed text.
size_t SignedOffset(const ServerCommandFields& fields, size_t field) {
  const std::vector<std::string> signedFields = SignedServerCommandFields(fields);
  size_t offset = 0;
  for (size_t i = 0; i < field; ++i) offset += signedFields[i].size();
  return offset;
}

// The genuine texts cut again: each pair of bytes moves one cut (the end of
// a field) by a signed step, never past its neighbouring cuts.
std::vector<std::string> Recut(const std::vector<std::string>& texts, const std::string& edits) {
  std::string joined;
  std::vector<size_t> ends;
  for (const std::string& text : texts) ends.push_back((joined += text).size());
  for (size_t i = 0; i + 1 < edits.size(); i += 2) {
    const size_t cut = static_cast<uint8_t>(edits[i]) % (kFieldCount - 1);
    const long low = cut == 0 ? 0 : static_cast<long>(ends[cut - 1]);
    const long high = static_cast<long>(ends[cut + 1]);
    const long moved = static_cast<long>(ends[cut]) + static_cast<int8_t>(edits[i + 1]);
    ends[cut] = static_cast<size_t>(moved < low ? low : (moved > high ? high : moved));
  }
  std::vector<std::string> recut;
  size_t start = 0;
  for (size_t end : ends) {
    recut.push_back(joined.substr(start, end - start));
    start = end;
  }
  return recut;
}

std::string WithInsertion(std::string document, const std::string& edits) {
  if (edits.size() < 2) return document;
  const size_t offset =
      ((static_cast<uint8_t>(edits[0]) << 8) | static_cast<uint8_t>(edits[1])) % (document.size() + 1);
  return document.insert(offset, edits, 2, std::string::npos);
}

bool ReadsNodesOrData(uint8_t command) {
  return command == kStartRecording || command == kStartMonitoring || command == kStopMonitoring;
}

void CheckAgainstSigned(const ServerCommandFields& signedFields, uint8_t command, const std::string& document) {
  const ServerCommandFields read = Reread(document);
  if (read.UserName != signedFields.UserName || read.TrafficFogKey != signedFields.TrafficFogKey) return;
  if (read.RequestName != signedFields.RequestName) std::abort();
  if (!ReadsNodesOrData(command)) return;
  for (size_t field : {kHostTypeField, kSinkNodeTypeField}) {
    if (ElementTexts(read)[field] != ElementTexts(signedFields)[field] ||
        SignedOffset(read, field) != SignedOffset(signedFields, field)) {
      std::abort();
    }
  }
  if (command == kStartRecording && read.Data != signedFields.Data) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzSigningKey signer;
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  RecordCommandInfos record;
  if ((data[0] & 1) == 0) {
    if (MsgBuilder::ParseServerCommand(rest, signer.text, record)) std::abort();
    return 0;
  }
  std::list<std::string> pieces;
  SplitString(rest, pieces, "|");
  std::vector<std::string> texts(pieces.begin(), pieces.end());
  const std::string edits = texts.size() > kFieldCount ? texts[kFieldCount] : std::string();
  texts.resize(kFieldCount);

  // What was signed is what the reader reads from the printed document.
  ServerCommandFields signedFields = Reread(Document(texts, ""));
  const uint8_t command = CommandOfRequestName(signedFields.RequestName);
  RSAModule::SignData(signer.key, SignedServerCommandText(signedFields), signedFields.signature);
  const std::string document =
      (data[0] & 2) != 0 ? WithInsertion(Document(ElementTexts(signedFields), signedFields.signature), edits)
                         : Document(Recut(ElementTexts(signedFields), edits), signedFields.signature);
  // The service signs only fields in their form; a text out of form may
  // well have a re-cut in form.
  if (MsgBuilder::ParseServerCommand(document, signer.text, record) &&
      HasServerCommandForm(signedFields, command)) {
    CheckAgainstSigned(signedFields, command, document);
  }
  return 0;
}
