// libFuzzer target for the login text that the page hands over (LOGIN_DATA
// 101, EXTERNAL_LOGIN 111), taken in by a prepared controller: its components
// allocated in a scratch folder, no threads. Input: one byte of settings (bit
// 0: an external login), one byte placing a token, then the text. The target
// puts a token of its own into the text at that place (whatever spells it is
// taken out of the rest), empties the web host field (12) so that no request
// leaves the process (the registration then ends at its host check), and hands
// the text to the controller's login intake.
// Invariants: where the token lies in field 9, the web session tokens as
// SplitString yields the fields, no log line shows it; a text of fewer than
// 16 fields changes nothing of the login but the field list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <string>

#include "common/base/SplitString.h"
#include "fuzz/InvariantCheck.h"
#include "testsupport/client/engine/TestController.h"

namespace {

// The log keeps no control characters: the token is looked for by its
// printable middle, which the rest of the text cannot spell.
const std::string kToken = "\x01tok3n-S3CRET\x01";
const std::string kTokenMiddle = kToken.substr(1, kToken.size() - 2);
constexpr size_t kTokensField = 9;
constexpr size_t kWebHostField = 12;
constexpr size_t kLoginFields = 16;

// A controller that shows no message box.
class Quiet : public OrvikCommon {
 protected:
  bool showMessage(const std::string&, int, uint8_t, bool, const job_unit_context*) override { return false; }
};

std::list<std::string> Fields(const std::string& text) {
  std::string remaining = text;
  std::list<std::string> fields;
  SplitString(remaining, fields, "|");
  return fields;
}

std::string Joined(const std::list<std::string>& fields) {
  std::string text;
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    if (field != fields.begin()) text += "|";
    text += *field;
  }
  return text;
}

// The text as the page would send it, with the token at the place and no web host.
std::string LoginText(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 2; i < size; ++i)
    if (data[i] != static_cast<uint8_t>(kToken[0])) text.push_back(static_cast<char>(data[i]));
  for (size_t at = text.find(kTokenMiddle); at != std::string::npos; at = text.find(kTokenMiddle)) {
    text.erase(at, kTokenMiddle.size());
  }
  const size_t place = text.empty() ? 0 : data[1] * text.size() / 255;
  std::list<std::string> fields = Fields(text.substr(0, place) + kToken + text.substr(place));
  if (fields.size() > kWebHostField) std::next(fields.begin(), kWebHostField)->clear();
  return Joined(fields);
}

std::string TakeLog(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  std::remove(path.c_str());
  return text;
}

std::string LoginState(Quiet& controller) {
  const SessionRecord& record = *controller.Session();
  const LoginContext& login = controller.Login();
  return record.WEB_SESSION_TOKENS + "#" + record.LOCAL_UIDNAME + "#" +
         record.WEBSERVER_NAME + "#" + login.frontend + "#" + login.contractId + "#" + login.iNipData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Prepared<Quiet> controller;
  if (size < 2) return 0;
  const std::string text = LoginText(data, size);
  const std::list<std::string> fields = Fields(text);
  const bool tokenInField9 =
      fields.size() > kTokensField && std::next(fields.begin(), kTokensField)->find(kToken) != std::string::npos;

  const std::string before = LoginState(controller);
  job_unit_context job;
  job.message_code = (data[0] & 1) != 0 ? 111 : 101;
  job.datatype = 3;
  job.length = static_cast<uint32_t>(text.size() + 1);
  job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
  std::memcpy(job.data_buffer, text.c_str(), job.length);
  controller.OnLoginData(job, (data[0] & 1) != 0);
  std::free(job.data_buffer);

  const std::string logged = TakeLog(controller.MainLogPath()) + TakeLog(controller.Agent()->LogPath());
  if (tokenInField9) Check(logged.find(kTokenMiddle) == std::string::npos, "the web session tokens are never logged");
  if (fields.size() < kLoginFields) Check(LoginState(controller) == before, "a short text changes no login");
  return 0;
}
