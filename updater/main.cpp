// The updater program's entry: it takes the one-copy lock, then hands over to
// the toolkit, which creates MyUpdaterApp, which builds the hidden splash
// dialog and its launcher. The program then runs until its process is ended
// (SIGINT, SIGTERM and SIGHUP end it in order).

#include <wx/app.h>
#include <wx/frame.h>

#include <cstdlib>
#include <memory>

#include "common/base/SingleInstanceLock.h"
#include "common/gui/TerminationSignalWatch.h"
#include "common/gui/ToolkitWithoutGl.h"
#include "updater/UpdaterPaths.h"
#include "updater/wxUpdaterDlg.h"

class MyUpdaterApp : public wxApp {
 public:
  // Its splash is a picture: the toolkit needs no GL driver, which costs
  // tens of MiB when it loads.
  MyUpdaterApp() { KeepToolkitFromLoadingGl(); }
  bool OnInit() override;

 private:
  // Lives until the process ends (the bridge's threads use its launcher).
  wxUpdaterDlg* dialog_ = nullptr;
  // SIGINT, SIGTERM and SIGHUP end the updater in order.
  std::unique_ptr<TerminationSignalWatch> signalWatch_;
};

// The event loop runs even when the start failed; the updater then serves no
// requests.
bool MyUpdaterApp::OnInit() {
  dialog_ = new wxUpdaterDlg();
  signalWatch_ = std::make_unique<TerminationSignalWatch>(&wxUpdaterDlg::OnTerminationSignal, dialog_);
  signalWatch_->Start();
  if (dialog_->Init()) SetTopWindow(dialog_->Frame());
  return true;
}

wxIMPLEMENT_APP_NO_MAIN(MyUpdaterApp);

// The lock comes before the toolkit, so that a second copy started without a
// display says that a copy runs, and before the log: a second copy ends
// without touching it (the updater has no start-up log to note that in). The
// lock is held until the process ends.
int main(int argc, char** argv) {
  SingleInstanceLock oneCopy(GetSharedDataFolder(), "qiv-updater");
  if (!ClaimOnlyRunningCopy(oneCopy, "qiv-updater", "")) return EXIT_FAILURE;
  return wxEntry(argc, argv);
}
