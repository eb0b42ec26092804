// libFuzzer target for the web service's answers that the agent reads after
// login. Input: one byte that picks the reader, then the text.
//   0: a host list (the Base64 "List" of a UserHostInfosRequest answer);
//   1: an answer document, read as every request reads its answer: host
//      registration, host list, numeric id and report.
// Invariants:
// - every host that a host list yields has a port of 1 to 65535 and a
//   numeric id that is not 0, no more hosts come out than "<Host" occurs,
//   and a list built of those whose texts are printable ASCII reads back to
//   the same hosts;
// - a "SUCCESS" status comes only from a Status element of an answer that
//   parsed, and every value read is no longer than the answer;
// - a relay address is taken only as a dotted quad in its one canonical form
//   and a port of digits alone whose value it keeps;
// - a numeric id answer is taken only with an id of digits alone, not 0,
//   that fits 32 bits;
// - a report's Data splits at its first two "|" into the Base64 decodings of
//   the pieces of 2 or more characters, each no longer than its piece.

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/HostRegistration.h"
#include "agent/MsgBuilder.h"
#include "common/base/Base64.h"
#include "common/base/TextHelpers.h"
#include "common/net/SocketHelpers.h"
#include "common/xml/XmlDataParser.h"
#include "fuzz/InvariantCheck.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Texts that the XML layer prints and reads back byte for byte. A broken
// UTF-8 sequence is not: TinyXML takes the bytes after its lead byte as part
// of the character, the "<" of the closing tag included. Endpoints built
// into host lists are the client's own and ASCII.
bool Printable(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

bool PrintableHost(const HostDataSet& host) {
  return Printable(host.HostType) && Printable(host.HostMAC) && Printable(host.HostIP) &&
         Printable(host.HttpRessourcePath) && Printable(host.PublicKey) && Printable(host.FogKey);
}

bool SameHost(const HostDataSet& a, const HostDataSet& b) {
  return a.HostType == b.HostType && a.UserNumericID == b.UserNumericID && a.HostMAC == b.HostMAC &&
         a.HostIP == b.HostIP && a.HostPort == b.HostPort && a.HttpRessourcePath == b.HttpRessourcePath &&
         a.PublicKey == b.PublicKey && a.FogKey == b.FogKey;
}

void CheckHostList(const MsgBuilder& builder, const std::string& base64) {
  HostList hosts;
  if (!builder.ParseHostList(base64, hosts)) {
    Check(hosts.empty(), "a refused host list yields no host");
    return;
  }
  std::string document;
  Base64DecodeToString(base64, document);
  Check(hosts.size() <= Occurrences(document, "<Host"), "no more hosts than Host elements");
  for (const HostDataSet& host : hosts) {
    Check(host.HostPort != 0, "a yielded host has a port");
    Check(host.UserNumericID != 0, "a yielded host has a numeric id");
  }
  HostList printable;
  for (const HostDataSet& host : hosts) {
    if (PrintableHost(host)) printable.push_back(host);
  }
  std::string rebuilt;
  MsgBuilder::BuildHostListXml(printable, rebuilt);
  HostList again;
  Check(builder.ParseHostList(rebuilt, again), "a built host list reads");
  Check(again.size() == printable.size(), "a built host list yields every host");
  for (auto a = printable.begin(), b = again.begin(); a != printable.end() && b != again.end(); ++a, ++b) {
    Check(SameHost(*a, *b), "a built host list yields the same hosts");
  }
}

bool Parses(const std::string& answer) {
  XmlDataParser parser;
  parser.Parse(answer);
  return parser.IsParsed();
}

void CheckStatus(const std::string& answer, const std::string& status) {
  Check(status != "SUCCESS" || Parses(answer), "SUCCESS comes from a parsed answer");
}

void CheckRegistrationAnswer(const std::string& answer) {
  std::string userName, numericId, relayIp, relayPortText;
  const std::string status = ReadWebAnswer(
      answer, {{"UserName", &userName}, {"UserNumID", &numericId}, {"IP", &relayIp}, {"Port", &relayPortText}});
  CheckStatus(answer, status);
  for (const std::string* value : {&userName, &numericId, &relayIp, &relayPortText}) {
    Check(value->size() <= answer.size(), "a value is no longer than the answer");
  }
  uint16_t port = 0;
  if (!IsDottedQuadIPv4(relayIp) || !ParsePortText(relayPortText, port)) return;
  in_addr address{};
  char canonical[INET_ADDRSTRLEN] = {};
  Check(inet_pton(AF_INET, relayIp.c_str(), &address) == 1 &&
            inet_ntop(AF_INET, &address, canonical, sizeof canonical) != nullptr && relayIp == canonical,
        "a relay address is a canonical dotted quad");
  Check(relayPortText.find_first_not_of("0123456789") == std::string::npos &&
            std::strtoul(relayPortText.c_str(), nullptr, 10) == port && port != 0,
        "a relay port is the value of its digits");
}

void CheckNumericIdAnswer(const std::string& answer) {
  std::string userName, numericId;
  const std::string status = ReadWebAnswer(answer, {{"UserName", &userName}, {"UserNumID", &numericId}});
  CheckStatus(answer, status);
  if (status != "SUCCESS" || !IsNonZeroDecimal(numericId)) return;
  Check(numericId.find_first_not_of("0123456789") == std::string::npos, "an id is digits alone");
  const unsigned long long value = std::strtoull(numericId.c_str(), nullptr, 10);
  Check(value != 0 && value <= 0xFFFFFFFFull && value == LeadingDecimal(numericId), "an id fits 32 bits");
}

std::string DecodedPiece(const std::string& piece) {
  std::string decoded;
  if (piece.size() >= 2) Base64DecodeToString(piece, decoded);
  return decoded;
}

void CheckReportAnswer(const std::string& answer) {
  ReportAnswer out;
  std::string userName;
  const std::string status = ReadWebAnswer(answer, {{"UserName", &userName},
                                                    {"end_time", &out.end_time},
                                                    {"ContextParams", &out.ContextParams},
                                                    {"RecordCommand", &out.RecordCommand},
                                                    {"Data", &out.Data}});
  CheckStatus(answer, status);
  std::string first, second;
  SplitReportData(out.Data, first, second);
  const size_t bar = out.Data.find('|');
  const std::string firstPiece = out.Data.substr(0, bar);
  const std::string rest = bar == std::string::npos ? std::string() : out.Data.substr(bar + 1);
  const std::string secondPiece = rest.substr(0, rest.find('|'));
  Check(first == DecodedPiece(firstPiece) && second == DecodedPiece(secondPiece),
        "a report's Data splits into its first two pieces");
  Check(first.size() <= firstPiece.size() && second.size() <= secondPiece.size(),
        "a decoded piece is no longer than its text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MsgBuilder builder("/dev/null");
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    CheckHostList(builder, text);
    return 0;
  }
  CheckRegistrationAnswer(text);
  CheckNumericIdAnswer(text);
  CheckReportAnswer(text);
  std::string list, numericId;
  if (ReadWebAnswer(text, {{"List", &list}, {"UserNumID", &numericId}}) == "SUCCESS") CheckHostList(builder, list);
  return 0;
}
