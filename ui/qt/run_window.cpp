// The window program: start-up runs before any window is shown, then the main window runs until
// the program ends.
#include <QApplication>

#include "app/main_form.h"
#include "common/main_module.h"
#include "machine_services.h"
#include "main_window.h"
#include "qt_host.h"
#include "running_copy.h"
#include "termination_watch.h"
#include "window.h"

namespace tiltdesk {
namespace {

// How long a second copy waits for the running one to take its knock.
constexpr int kKnockTimeoutMs = 2000;

}  // namespace
int RunWindow(int argc, char** argv, const AppOptions& options) {
  QApplication app(argc, argv);
  // The program ends through its own steps (Exit, the close request), not with its last window.
  app.setQuitOnLastWindowClosed(false);

  MainModule module;
  QtHost host;
  MachineServices services(options);
  MainForm form(module, services.For(host));
  // A second copy, or no serial port at all (its message has been shown): no window. A second
  // copy shows the running one instead.
  if (!form.Form_Load()) {
    if (services.AnotherCopyRunning()) KnockOnRunningCopy(RunningCopySocketPath(), kKnockTimeoutMs);
    return 0;
  }

  int status = 0;
  {
    MainWindow window(form, host);
    TerminationWatch termination([&] {
      if (!host.Ending() && !form.StopRequest()) window.close();
    });
    host.SetMainWindow(&window);
    new RunningCopyListener(RunningCopySocketPath(), &window);
    window.show();
    host.SyncAll();
    if (!host.Ending()) status = app.exec();
    host.SetMainWindow(nullptr);
    host.CloseDialogs();
  }
  return status;
}

}  // namespace tiltdesk
