// A main window over fake ports and system services, started in a fresh install directory. Message
// boxes are answered from a script and recorded instead of shown.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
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

// A caption as the user reads it: the access key's '&' gone, a doubled one shown once.
inline QString WithoutAccessKey(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Runs `step` once the modal loop is up. If the step leaves the loop running, a watchdog takes
// the modal window away so the test fails instead of hanging.
class InsideModal {
 public:
  explicit InsideModal(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      fired_ = true;
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    watchdog_.start(10000);
  }
  bool fired() const { return fired_; }

 private:
  QTimer watchdog_;
  bool fired_ = false;
};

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
