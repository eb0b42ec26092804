// libFuzzer target for the session information text that a remote screen
// receives from outside: the input is the whole text. A parsed inner text
// always leaves a "bargein" entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/video/SessionInfoText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string label;
  SessionInfoTable information;
  ParticipantTable participants;
  ParseSessionInfoText(text, label, information, participants);
  if ((!information.empty() || !participants.empty()) && information.count("bargein") == 0) std::abort();
  return 0;
}
