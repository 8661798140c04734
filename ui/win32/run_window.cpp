// The window program on Windows: start-up runs before any window is shown, then the main window
// runs until the program ends.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <objbase.h>

#include <memory>

#include "app/main_form.h"
#include "common/main_module.h"
#include "file_system.h"
#include "locale_info.h"
#include "main_window.h"
#include "running_copy.h"
#include "serial_port.h"
#include "system_services.h"
#include "win32_host.h"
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

int RunWindow(int, char**, const AppOptions& options) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder picker of the drive list is a shell dialog.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  MainModule module;
  Win32Host host;
  auto system = std::make_unique<WatchedSystemServices>(MakeRealSystemServices());
  std::unique_ptr<SerialPort> serial = MakeRealSerialPort(options.ports);
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  int status = 0;
  {
    MainForm form(module,
                  MainFormServices{host, *system, *serial, *fs, UserLocale(), options.extraDrives});
    // A second copy, or no serial port at all (its message has been shown): no window. A second
    // copy shows the running one instead.
    if (!form.Form_Load()) {
      if (system->anotherCopy) BringRunningCopyForward();
    } else {
      MainWindow window(form, host);
      host.SetMainWindow(&window);
      window.Show();
      host.SyncAll();
      if (!host.Ending()) status = host.Run();
      host.SetMainWindow(nullptr);
      host.CloseDialogs();
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}

}  // namespace tiltdesk
