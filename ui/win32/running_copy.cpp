#include "running_copy.h"

#include <windows.h>

namespace tiltdesk {

bool BringRunningCopyForward() {
  // The main window: the form class under the program's title (its dialogs have titles of their
  // own).
  HWND main = FindWindowW(L"TiltdeskForm", L"Marvolt Update Manager");
  if (!main) return false;
  if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
  // The copy just started is the one the user is working with, so it may hand the foreground on.
  HWND front = GetLastActivePopup(main);
  SetForegroundWindow(front && IsWindowVisible(front) ? front : main);
  return true;
}

}  // namespace tiltdesk
