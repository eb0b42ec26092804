#include "agent/ReceiveRules.h"

#include <cstring>

#include "agent/AgentMessageCodes.h"
#include "agent/PeerHandshake.h"
#include "agent/bundles/MediaBundles.h"
#include "common/base/TextHelpers.h"

namespace {

// The call's own codes, handled by the controller.
enum CallCode : uint8_t {
  CALL_ADDITIONAL_PARTICIPANT = 130,
  INCOMMING__INVITE = 131,
  INCOMMING_MULTI_CONF_REQUEST = 132,
  RORVIKMSG_ACCEPT_SESSION = 133,
  RORVIKMSG_REJECT_SESSION = 135,
  RORVIKMSG_CLOSE_SESSION = 139,
  RORVIKMSG_BUSY_SESSION = 141,
  PEER_TEXT_MESSAGE = 142,
  BARGEIN_NOTIFICATION_MULTICAST = 151,
  REMOTE_CAMERA_COMMAND = 167,
};

constexpr char kTerminationTagPrefix[] = "TERMINATION_STATUS_";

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
    case UPDATE_MY_RECORD_IP:
    case UPDATE_MY_RECORD_IP_ACK:
    case UPLOAD_SESSION_ITEMS_INFOS:
    case RECORD_COMMAND_START:
    case RECORD_COMMAND_STOP:
    case SESSION_INFOS_REPORT_MONITOR:
    case SESSION_CRITICAL_RECORDING_FAILED:
    case ACK_MY_CAPTURE_STATUS:
    case COMMAND_REQUEST_LIVE_MONITORING_BARGEIN:
      return {PayloadKey::kPeerCipher, PayloadForm::kText, SourceRule::kBound};
    case CALL_ADDITIONAL_PARTICIPANT:
    case PEER_TEXT_MESSAGE:
    case BARGEIN_NOTIFICATION_MULTICAST:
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
      return IsText(data, length);
    case PayloadForm::kTerminationTag:
      return IsTerminationTag(data, length);
    case PayloadForm::kMedia:
      return IsWellFormedMediaPayload(datatype, data, length);
    case PayloadForm::kAny:
      break;
  }
  return true;
}
