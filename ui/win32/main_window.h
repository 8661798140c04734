// The main window: the main form rendered at its fixed size on the light grey background, with the
// picture, the drive list's folder choice, the timer, the close request, the system's suspend
// query and device changes, and the system kept awake while a program run is busy.
#pragma once

#include <windows.h>

#include "app/main_form.h"
#include "form_window.h"

namespace tiltdesk {

class Win32Host;

class MainWindow {
 public:
  MainWindow(MainForm& form, Win32Host& host);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND hwnd() const { return window_.hwnd(); }
  FormWindow& window() { return window_; }
  void Show();
  // Mirrors the model into the window and keeps the system awake while a program run is busy.
  void Sync();
  // The program ends: stop ticking and take the window away without the close request.
  void Shutdown();

 private:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void OnClose();
  void AddDriveFolder();
  void KeepAwake(bool awake);

  MainForm& form_;
  Win32Host& host_;
  FormWindow window_;
  HBITMAP picture_ = nullptr;
  bool closing_ = false;
  bool keptAwake_ = false;
};

}  // namespace tiltdesk
