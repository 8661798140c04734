// A main window over fake ports and system services, started in a fresh install directory. Message
// boxes are answered from a script and recorded instead of shown.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "fakes.h"
#include "form_dialog.h"
#include "main_window.h"
#include "qt_host.h"
#include "scripted_host.h"
#include "temp_dir.h"

namespace tiltdesk {

struct QtFixture {
  QtFixture() {
    system.currentDir = dir.path();
    host.answerHook = [this](const std::string& prompt, int style, const std::string& title) {
      messages.push_back({prompt, style, title});
      if (answers.empty()) return MessageBoxButtons(style) == kMbYesNo ? kIdYes : kIdOk;
      int answer = answers.front();
      answers.pop_front();
      return answer;
    };
  }
  ~QtFixture() {
    host.SetMainWindow(nullptr);
    window.reset();
    host.CloseDialogs();
    if (host.Ending()) {
      // The program ended in this test: a turn of the main loop clears the application's quit
      // request, which would otherwise stop every event loop of the tests that follow.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      QCoreApplication::exec();
    }
  }

  bool Start() {
    if (!form.Form_Load()) return false;
    window = std::make_unique<MainWindow>(form, host);
    host.SetMainWindow(window.get());
    window->show();
    host.SyncAll();
    return true;
  }

  template <typename W = QWidget>
  W* Find(const char* objectName) const {
    return window->findChild<W*>(QString::fromLatin1(objectName));
  }

  TempDir dir;
  MainModule m;
  QtHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form{m, {host, system, serial, *fs}};
  std::unique_ptr<MainWindow> window;
  std::deque<int> answers;
  std::vector<ShownMessage> messages;
};

}  // namespace tiltdesk
