#include "agent/ReceiveRules.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "agent/AgentMessageCodes.h"
#include "agent/PeerHandshake.h"
#include "agent/ServerCommandDocument.h"
#include "agent/bundles/CallMediaForm.h"
#include "agent/records/TextChance.h"
#include "common/base/TextHelpers.h"
#include "common/xml/XmlDataParser.h"

namespace {

// The call's own codes, handled by the controller, besides those that carry
// a secure envelope.
enum CallCode : uint8_t {
  CALL_ADDITIONAL_PARTICIPANT = 130,
  RORVIKMSG_CLOSE_SESSION = 139,
  RORVIKMSG_BUSY_SESSION = 141,
  PEER_TEXT_MESSAGE = 142,
  BARGEIN_NOTIFICATION_MULTICAST = 151,
  REMOTE_CAMERA_COMMAND = 167,
};

constexpr char kTerminationTagPrefix[] = "TERMINATION_STATUS_";
constexpr size_t kBargeInFields = 9;
constexpr size_t kLongestBargeInDuration = 5;  // digits of the seconds field

constexpr ReceiveRule kPlain{PayloadKey::kNone, PayloadForm::kAny, SourceRule::kAnywhere};

// A text as every sender writes it: ends in its NUL, holds no other NUL and
// no control character but tab, line feed and carriage return.
bool IsText(const uint8_t* data, size_t length) {
  if (length == 0 || data[length - 1] != 0) return false;
  for (size_t i = 0; i + 1 < length; ++i) {
    const uint8_t byte = data[i];
    const bool control = byte < 0x20 || byte == 0x7f;
    if (control && byte != '\t' && byte != '\n' && byte != '\r') return false;
  }
  return true;
}

std::string TextOf(const uint8_t* data, size_t length) {
  return std::string(reinterpret_cast<const char*>(data), length - 1);
}

bool IsOneOf(const std::string& field, std::initializer_list<const char*> values) {
  for (const char* value : values) {
    if (field == value) return true;
  }
  return false;
}

bool IsDigits(const std::string& field, size_t most) {
  if (field.empty() || field.size() > most) return false;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The fields between "|", empty ones kept.
std::vector<std::string> BarFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    fields.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// Its senders write all nine fields; the type (1 text, 2 recorded prompt),
// the audience (1 receiver, 2 other party, 3 both) and the duration in
// seconds are what the players read.
bool IsBargeInText(const uint8_t* data, size_t length) {
  if (!IsText(data, length)) return false;
  const std::vector<std::string> fields = BarFields(TextOf(data, length));
  return fields.size() == kBargeInFields && IsOneOf(fields[2], {"1", "2"}) && IsOneOf(fields[3], {"1", "2", "3"}) &&
         IsDigits(fields[4], kLongestBargeInDuration);
}

bool IsSignedCommand(const uint8_t* data, size_t length) {
  return IsText(data, length) && HasSignedServerCommandForm(TextOf(data, length));
}

bool IsRequestDocument(const uint8_t* data, size_t length) {
  if (!IsText(data, length)) return false;
  XmlDataParser parser;
  parser.Parse(TextOf(data, length));
  return parser.IsParsed() && parser.FindElement({"Request"}) != nullptr;
}

bool IsTerminationTag(const uint8_t* data, size_t length) {
  constexpr size_t prefix = sizeof kTerminationTagPrefix - 1;
  if (!IsText(data, length) || length <= prefix + 1 || std::memcmp(data, kTerminationTagPrefix, prefix) != 0) {
    return false;
  }
  for (size_t i = prefix; i + 1 < length; ++i) {
    if ((data[i] < 'A' || data[i] > 'Z') && data[i] != '_') return false;
  }
  return true;
}

bool IsBindingText(const uint8_t* data, size_t length) {
  return length == kBindingTextLength + 1 && std::memcmp(data, kBindingText, length) == 0;
}

bool IsOwnTrafficKey(const uint8_t* data, size_t length, const std::string& ownKey) {
  if (ownKey.empty() || !IsText(data, length)) return false;
  return TextsEqualInConstantTime(std::string(reinterpret_cast<const char*>(data), length - 1), ownKey);
}

}  // namespace

ReceiveRule RuleForCode(uint8_t code) {
  switch (code) {
    case BINDING_REQUEST:
    case BINDING_ANSWER:
      return {PayloadKey::kPeerCipher, PayloadForm::kBindingText, SourceRule::kAnywhere};
    case BINDING_DESTROY:
    case COMMAND_FORCE_TERMINATE:
      return {PayloadKey::kPeerCipher, PayloadForm::kOwnTrafficKey, SourceRule::kBound};
    // Record commands, their acknowledgements and the record command that a
    // peer re-points its recorder with are the server's signed documents.
    case UPDATE_MY_RECORD_IP:
    case UPDATE_MY_RECORD_IP_ACK:
    case RECORD_COMMAND_START:
    case RECORD_COMMAND_STOP:
    case ACK_MY_CAPTURE_STATUS:
      return {PayloadKey::kPeerCipher, PayloadForm::kSignedCommand, SourceRule::kBound};
    case SESSION_INFOS_REPORT_MONITOR:
      return {PayloadKey::kPeerCipher, PayloadForm::kRequestDocument, SourceRule::kBound};
    case UPLOAD_SESSION_ITEMS_INFOS:
    case SESSION_CRITICAL_RECORDING_FAILED:
      return {PayloadKey::kPeerCipher, PayloadForm::kText, SourceRule::kBound};
    case COMMAND_REQUEST_LIVE_MONITORING_BARGEIN:
      return {PayloadKey::kPeerCipher, PayloadForm::kBargeInText, SourceRule::kBound};
    case CALL_ADDITIONAL_PARTICIPANT:
      return {PayloadKey::kCallSession, PayloadForm::kRequestDocument, SourceRule::kBound};
    case BARGEIN_NOTIFICATION_MULTICAST:
      return {PayloadKey::kCallSession, PayloadForm::kBargeInText, SourceRule::kBound};
    // A peer's text and a camera text command are whatever their senders
    // typed or passed on.
    case PEER_TEXT_MESSAGE:
    case REMOTE_CAMERA_COMMAND:
      return {PayloadKey::kCallSession, PayloadForm::kText, SourceRule::kBound};
    case RORVIKMSG_CLOSE_SESSION:
      return {PayloadKey::kCallSession, PayloadForm::kTerminationTag, SourceRule::kBound};
    case MEDIA_PACKET:
      return {PayloadKey::kCallSession, PayloadForm::kMedia, SourceRule::kBound};
    // Invitations and their answers carry documents that their handlers
    // check; a stranger's invitation is still answered busy.
    case INCOMMING__INVITE:
    case INCOMMING_MULTI_CONF_REQUEST:
    case RORVIKMSG_ACCEPT_SESSION:
    case RORVIKMSG_REJECT_SESSION:
    case RORVIKMSG_BUSY_SESSION:
      return {PayloadKey::kNone, PayloadForm::kAny, SourceRule::kBoundIfKnown};
    default:
      return kPlain;
  }
}

bool HasPayloadForm(PayloadForm form, uint8_t datatype, const uint8_t* data, size_t length,
                    const std::string& ownTrafficKey) {
  if (form == PayloadForm::kAny) return true;
  if (data == nullptr || length == 0) return false;
  switch (form) {
    case PayloadForm::kBindingText:
      return IsBindingText(data, length);
    case PayloadForm::kOwnTrafficKey:
      return IsOwnTrafficKey(data, length, ownTrafficKey);
    case PayloadForm::kText:
      return IsSentText(data, length);
    case PayloadForm::kSignedCommand:
      return IsSignedCommand(data, length);
    case PayloadForm::kRequestDocument:
      return IsRequestDocument(data, length);
    case PayloadForm::kBargeInText:
      return IsBargeInText(data, length);
    case PayloadForm::kTerminationTag:
      return IsTerminationTag(data, length);
    case PayloadForm::kMedia:
      return IsCallMediaPayload(datatype, data, length);
    case PayloadForm::kAny:
      break;
  }
  return true;
}
