// The updater program's entry: the toolkit creates MyUpdaterApp, which builds
// the hidden splash dialog and its launcher. The program then runs until its
// process is ended (SIGINT, SIGTERM and SIGHUP end it in order).

#include <wx/app.h>
#include <wx/frame.h>

#include <memory>

#include "common/gui/TerminationSignalWatch.h"
#include "updater/wxUpdaterDlg.h"

class MyUpdaterApp : public wxApp {
 public:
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

wxIMPLEMENT_APP(MyUpdaterApp);
