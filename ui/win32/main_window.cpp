#include "main_window.h"

#include <dbt.h>
#include <shlobj.h>

#include "picture.h"
#include "win32_host.h"

namespace tiltdesk {

MainWindow::MainWindow(MainForm& form, Win32Host& host)
    : form_(form),
      host_(host),
      window_(form.ui(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
              RGB(192, 192, 192)) {
  window_.afterEvent = [this] { host_.SyncAll(); };
  window_.onTimer = [this](const std::string&) {
    if (!host_.Ending()) form_.DialogueTick();
  };
  window_.onAddFolder = [this](const std::string&) { AddDriveFolder(); };
  window_.onClose = [this] { OnClose(); };
  window_.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return OnMessage(message, wParam, lParam, result);
  };
  if (HWND image = window_.ControlWindow("Image1")) {
    HDC screen = GetDC(nullptr);
    picture_ = MakeMarvoltPicture(screen);
    ReleaseDC(nullptr, screen);
    SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
  }
  Sync();
}

MainWindow::~MainWindow() {
  KeepAwake(false);
  if (picture_) DeleteObject(picture_);
}

void MainWindow::Show() {
  window_.Sync();
  window_.Show();
}

void MainWindow::Sync() {
  if (host_.Ending()) return;
  window_.Sync();
  KeepAwake(form_.Busy());
}

void MainWindow::KeepAwake(bool awake) {
  if (awake == keptAwake_) return;
  keptAwake_ = awake;
  // Systems that no longer ask before they sleep are told that this program needs them awake.
  SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
  // The reason the system shows when log-off or shutdown waits for this window. Looked up at run
  // time: systems before it have no such call, and refuse only through the query's answer.
  using ReasonCreate = BOOL(WINAPI*)(HWND, LPCWSTR);
  using ReasonDestroy = BOOL(WINAPI*)(HWND);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  if (!user) return;
  // Through the untyped function pointer, the one cast between function types the compiler
  // accepts without a warning.
  using AnyFunction = void (*)();
  if (awake) {
    auto create = reinterpret_cast<ReasonCreate>(
        reinterpret_cast<AnyFunction>(GetProcAddress(user, "ShutdownBlockReasonCreate")));
    if (create)
      create(window_.hwnd(),
             L"A machine update is running. Stopping it can leave the machine unable to start.");
  } else {
    auto destroy = reinterpret_cast<ReasonDestroy>(
        reinterpret_cast<AnyFunction>(GetProcAddress(user, "ShutdownBlockReasonDestroy")));
    if (destroy) destroy(window_.hwnd());
  }
}

void MainWindow::Shutdown() {
  closing_ = true;
  window_.StopTimers();
  KeepAwake(false);
  window_.Hide();
}

bool MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == WM_QUERYENDSESSION) {
    // Log-off and shutdown wait while an update is under way: the machine must not be left
    // half written.
    *result = form_.Busy() && !host_.Ending() ? FALSE : TRUE;
    return true;
  }
  if (message == WM_POWERBROADCAST && wParam == PBT_APMQUERYSUSPEND) {
    int cancel = 0;
    if (!host_.Ending()) form_.QuerySuspend(&cancel);
    *result = cancel ? BROADCAST_QUERY_DENY : TRUE;
    return true;
  }
  if (message == WM_DEVICECHANGE &&
      (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
    // A stick plugged in or pulled after start-up shows in the drive list.
    if (!host_.Ending()) {
      form_.DrivesChanged();
      host_.SyncAll();
    }
    *result = TRUE;
    return true;
  }
  return false;
}

void MainWindow::OnClose() {
  if (closing_ || host_.Ending()) return;
  if (!form_.RequestClose([this] { closing_ = true; })) host_.SyncAll();
}

void MainWindow::AddDriveFolder() {
  // The folder dialog runs a loop of its own, which would hold up a run under way.
  if (form_.RefusedWhileBusy()) return;
  BROWSEINFOA browse = {};
  browse.hwndOwner = hwnd();
  browse.lpszTitle = "Add folder";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  if (!chosen) return;
  char path[MAX_PATH];
  const bool ok = SHGetPathFromIDListA(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (ok && path[0]) form_.AddDriveFolder(path);
}

}  // namespace tiltdesk
