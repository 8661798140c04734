// The window program on Windows: start-up runs before any window is shown, then the main window
// runs until the program ends.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <objbase.h>


#include "app/main_form.h"
#include "common/main_module.h"
#include "machine_services.h"
#include "main_window.h"
#include "running_copy.h"
#include "win32_host.h"
#include "window.h"

namespace tiltdesk {
int RunWindow(int, char**, const AppOptions& options) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder picker of the drive list is a shell dialog.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  MainModule module;
  Win32Host host;
  MachineServices services(options);
  int status = 0;
  {
    MainForm form(module, services.For(host));
    // A second copy, or no serial port at all (its message has been shown): no window. A second
    // copy shows the running one instead.
    if (!form.Form_Load()) {
      if (services.AnotherCopyRunning()) BringRunningCopyForward();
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
