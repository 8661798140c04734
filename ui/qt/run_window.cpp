// The window program: start-up runs before any window is shown, then the main window runs until
// the program ends.
#include <QApplication>
#include <memory>

#include "app/main_form.h"
#include "common/main_module.h"
#include "file_system.h"
#include "locale_info.h"
#include "main_window.h"
#include "qt_host.h"
#include "running_copy.h"
#include "serial_port.h"
#include "system_services.h"
#include "termination_watch.h"
#include "window.h"

namespace tiltdesk {
namespace {

// The system's services, remembering whether start-up found another copy running.
class WatchedSystemServices : public SystemServices {
 public:
  explicit WatchedSystemServices(std::unique_ptr<SystemServices> real) : real_(std::move(real)) {}
  bool PreviousInstanceRunning() override {
    anotherCopy = real_->PreviousInstanceRunning();
    return anotherCopy;
  }
  std::string CurrentDirectory() override { return real_->CurrentDirectory(); }
  bool ChangeDirectory(const std::string& dir) override { return real_->ChangeDirectory(dir); }
  std::string WindowsDirectory() override { return real_->WindowsDirectory(); }

  bool anotherCopy = false;

 private:
  std::unique_ptr<SystemServices> real_;
};

}  // namespace

int RunWindow(int argc, char** argv, const AppOptions& options) {
  QApplication app(argc, argv);
  // The program ends through its own steps (Exit, the close request), not with its last window.
  app.setQuitOnLastWindowClosed(false);

  MainModule module;
  QtHost host;
  auto system = std::make_unique<WatchedSystemServices>(MakeRealSystemServices());
  std::unique_ptr<SerialPort> serial = MakeRealSerialPort(options.ports);
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form(module,
                MainFormServices{host, *system, *serial, *fs, UserLocale(), options.extraDrives});
  // A second copy, or no serial port at all (its message has been shown): no window. A second
  // copy shows the running one instead.
  if (!form.Form_Load()) {
    if (system->anotherCopy) KnockOnRunningCopy(RunningCopySocketPath(), 2000);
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
