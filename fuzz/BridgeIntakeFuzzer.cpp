// libFuzzer target for the client's bridge intake and its log redaction.
// Input: one byte picking the request code, one byte placing a token, then the
// message text. The target puts a token of its own into the text at that
// place (its marker bytes are taken out of the rest, and for the login
// document character references are too, so that only the token spells it),
// hands the request to the intake as a bridge worker does, and reads the log.
// Invariant: where the program reads a token out of the request (the field of
// the login text or of the call, volume and monitoring requests that
// SplitString yields; the text of a "clientLoginSessionToken" element in the
// tree TinyXML builds), and that token holds the target's token, the token is
// in no log line.

#include <tinyxml.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>
#include <sstream>
#include <string>

#include "agent/ClientCoreAgent.h"
#include "client/bridge/BrowserBridgeIntake.h"
#include "common/base/SplitString.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlNestingDepth.h"

namespace {

const std::string kToken = "\x01tok3n-S3CRET\x01";
const char* const kTokenElement = "clientLoginSessionToken";

constexpr int kLoginDocument = -1;
constexpr int kNoToken = -2;
struct Request {
  unsigned code;
  int tokenField;  // the field that holds the token, or one of the two above
};
const Request kRequests[] = {{101, 9},  {111, 9},      {113, 1},          {114, 0},
                             {117, 1},  {119, kLoginDocument}, {102, kNoToken}, {104, kNoToken}};

int FreeMessage(int, job_unit_context* job, void*) {
  std::free(job->data_buffer);
  return 0;
}

bool FieldHoldsToken(const std::string& message, int index) {
  std::string text = message;
  std::list<std::string> fields;
  SplitString(text, fields, "|");
  if (index >= static_cast<int>(fields.size())) return false;
  return std::next(fields.begin(), index)->find(kToken) != std::string::npos;
}

bool TreeHoldsToken(const TiXmlNode& node) {
  const TiXmlElement* element = node.ToElement();
  for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (element != nullptr && std::string(element->Value()) == kTokenElement && child->ToText() != nullptr &&
        std::string(child->Value()).find(kToken) != std::string::npos) {
      return true;
    }
    if (TreeHoldsToken(*child)) return true;
  }
  return false;
}

bool DocumentHoldsToken(const std::string& message) {
  if (message.size() > XmlDataParser::kMaxDocumentBytes ||
      !XmlNestingWithin(message, XmlDataParser::kMaxNestingDepth)) {
    return false;  // the program never parses it
  }
  TiXmlBase::SetCondenseWhiteSpace(false);
  TiXmlDocument document;
  document.Parse(message.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  return TreeHoldsToken(document);
}

std::string WithoutTokenSpellings(const std::string& text, bool document) {
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kToken[0]) continue;
    if (document && text[i] == '#' && !kept.empty() && kept.back() == '&') continue;
    kept.push_back(text[i]);
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string logPath = "/tmp/bridge_intake_fuzzer." + std::to_string(getpid()) + ".log";
  static ClientCoreAgent agent(&FreeMessage, nullptr, logPath);
  if (size < 2) return 0;
  const Request& request = kRequests[data[0] % (sizeof kRequests / sizeof kRequests[0])];
  const bool document = request.tokenField == kLoginDocument;
  const std::string text = WithoutTokenSpellings(std::string(reinterpret_cast<const char*>(data + 2), size - 2), document);
  const size_t place = text.empty() ? 0 : data[1] * text.size() / 255;
  const std::string message = text.substr(0, place) + kToken + text.substr(place);

  std::remove(logPath.c_str());
  ProcessBridgeRequest(agent, logPath, "/" + std::to_string(request.code) + "/", message,
                       BridgeReplyPoll{{}, 0, nullptr});
  agent.RunAgentStep();
  std::ifstream file(logPath, std::ios::binary);
  std::stringstream logged;
  logged << file.rdbuf();

  std::remove(logPath.c_str());
  const bool token = document ? DocumentHoldsToken(message)
                              : request.tokenField != kNoToken && FieldHoldsToken(message, request.tokenField);
  if (token && logged.str().find(kToken) != std::string::npos) {
    std::fprintf(stderr, "token logged for code %u:\n%s\n", request.code, logged.str().c_str());
    std::abort();
  }
  return 0;
}
