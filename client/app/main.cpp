// The client program's entry: the toolkit creates MyApp, which starts the
// controller.

#include <wx/app.h>

#include <cstdio>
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
  // Declared first, so that it is given up last.
  SingleInstanceLock oneCopy_{GetDataFolder(), "MacVistrel"};
  std::unique_ptr<wxVistrel> controller_;
  std::unique_ptr<TerminationSignalWatch> signalWatch_;  // refers to the controller
};

bool MyApp::OnInit() {
  if (!ClaimOnlyRunningCopy(oneCopy_, "MacVistrel", ResolveDataFile("startup.log"))) return false;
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

wxIMPLEMENT_APP(MyApp);
