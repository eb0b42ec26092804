#include "client/app/CloseOnSignals.h"

#include <cstdio>

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

namespace {

void CloseOnSignal(void* controller, int signalNumber) {
  auto* client = static_cast<OrvikCommon*>(controller);
  LogToFile("a+", client->MainLogPath(), "  MyApp : signal %d, closing as the main window does  ", signalNumber);
  std::fprintf(stderr, "MacVistrel: signal %d: ending in order (a second signal ends it at once)\n", signalNumber);
  client->RequestClose();
}

}  // namespace

std::unique_ptr<TerminationSignalWatch> CloseOnSignals(OrvikCommon& controller) {
  auto watch = std::make_unique<TerminationSignalWatch>(&CloseOnSignal, &controller);
  if (watch->Start()) return watch;
  // Before the start there is no log yet.
  std::fprintf(stderr, "MacVistrel: the termination signals could not be taken: they end the client at once\n");
  return nullptr;
}
