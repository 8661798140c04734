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
#include "serial_port.h"
#include "system_services.h"
#include "termination_watch.h"
#include "window.h"

namespace tiltdesk {

int RunWindow(int argc, char** argv, const AppOptions& options) {
  QApplication app(argc, argv);
  // The program ends through its own steps (Exit, the close request), not with its last window.
  app.setQuitOnLastWindowClosed(false);

  MainModule module;
  QtHost host;
  std::unique_ptr<SystemServices> system = MakeRealSystemServices();
  std::unique_ptr<SerialPort> serial = MakeRealSerialPort(options.ports);
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form(module,
                MainFormServices{host, *system, *serial, *fs, UserLocale(), options.extraDrives});
  // A second copy, or no serial port at all (its message has been shown): no window.
  if (!form.Form_Load()) return 0;

  int status = 0;
  {
    MainWindow window(form, host);
    TerminationWatch termination([&] {
      if (!host.Ending() && !form.StopRequest()) window.close();
    });
    host.SetMainWindow(&window);
    window.show();
    host.SyncAll();
    if (!host.Ending()) status = app.exec();
    host.SetMainWindow(nullptr);
    host.CloseDialogs();
  }
  return status;
}

}  // namespace tiltdesk
