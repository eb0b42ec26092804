// The client program's entry: it takes the one-copy lock, then hands over to
// the toolkit, which creates MyApp, which starts the controller.

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/app/ClientArguments.h"
#include "client/app/CloseOnSignals.h"
#include "client/engine/DataFolder.h"
#include "client/ui/wxCamBox.h"
#include "client/ui/wxVistrel.h"
#include "common/base/Log.h"
#include "common/base/SingleInstanceLock.h"
#include "common/gui/ToolkitWithoutGl.h"

class MyApp : public wxApp {
 public:
  // The toolkit starts after its application object is made.
  MyApp() { KeepToolkitFromLoadingGl(); }
  bool OnInit() override;

 private:
  std::unique_ptr<wxVistrel> controller_;
  std::unique_ptr<TerminationSignalWatch> signalWatch_;  // refers to the controller
};

bool MyApp::OnInit() {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i].utf8_str());
  controller_ = std::make_unique<wxVistrel>();
  signalWatch_ = CloseOnSignals(*controller_);
  if (!controller_->Init(HasEmbedArgument(arguments))) {
    // Without an engine and a window nobody could end the program: leave.
    LogToFile("a+", controller_->MainLogPath(), "  MyApp::OnInit : the client could not start  ");
    std::fprintf(stderr, "MacVistrel: the client could not start\n");
    return false;
  }
  SetTopWindow(controller_->MainWindow());
  return true;
}

wxIMPLEMENT_APP_NO_MAIN(MyApp);

// The lock comes before the toolkit: a second copy started where the toolkit
// cannot open a display (a second terminal without DISPLAY) still says that
// a copy runs, rather than the toolkit's own complaint. The lock is held
// until the process ends.
int main(int argc, char** argv) {
  SingleInstanceLock oneCopy(GetDataFolder(), "MacVistrel");
  if (!ClaimOnlyRunningCopy(oneCopy, "MacVistrel", ResolveDataFile("startup.log"))) return EXIT_FAILURE;
  return wxEntry(argc, argv);
}
