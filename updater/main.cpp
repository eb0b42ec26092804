// The updater program's entry: the toolkit creates MyUpdaterApp, which builds
// the hidden splash dialog and its launcher. The program then runs until its
// process is ended (SIGINT, SIGTERM and SIGHUP end it in order).

#include <wx/app.h>
#include <wx/frame.h>

#include <memory>

#include "common/base/SingleInstanceLock.h"
#include "common/gui/TerminationSignalWatch.h"
#include "updater/UpdaterPaths.h"
#include "updater/wxUpdaterDlg.h"

class MyUpdaterApp : public wxApp {
 public:
  bool OnInit() override;

 private:
  SingleInstanceLock oneCopy_{GetSharedDataFolder(), "qiv-updater"};
  // Lives until the process ends (the bridge's threads use its launcher).
  wxUpdaterDlg* dialog_ = nullptr;
  // SIGINT, SIGTERM and SIGHUP end the updater in order.
  std::unique_ptr<TerminationSignalWatch> signalWatch_;
};

// The event loop runs even when the start failed; the updater then serves no
// requests. A second copy of this user's updater ends before it touches the
// log (it has no start-up log of its own to note that in).
bool MyUpdaterApp::OnInit() {
  if (!ClaimOnlyRunningCopy(oneCopy_, "qiv-updater", "")) return false;
  dialog_ = new wxUpdaterDlg();
  signalWatch_ = std::make_unique<TerminationSignalWatch>(&wxUpdaterDlg::OnTerminationSignal, dialog_);
  signalWatch_->Start();
  if (dialog_->Init()) SetTopWindow(dialog_->Frame());
  return true;
}

wxIMPLEMENT_APP(MyUpdaterApp);
