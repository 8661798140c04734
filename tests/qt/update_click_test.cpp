// A click during a flash in the real window, on the offscreen platform: the simulated machine on
// a pseudo-terminal, a real package, the real flash tool, and the window's own timer pacing the
// dialogue. The busy notice a click brings up is left open; the run and the reconnect must not
// wait for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "console_simulator.h"
#include "fakes.h"
#include "link/game_link.h"
#include "main_window.h"
#include "program_folder.h"
#include "qt_host.h"
#include "serial_port.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

constexpr int kWatchdogMsForRound = 60000;

// Runs the event loop until done() holds; false at the watchdog.
bool RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(10);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  watchdog.start(kWatchdogMsForRound);
  if (!done()) loop.exec();
  return !timedOut || done();
}

QMessageBox* OpenNotice() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->objectName() == "BusyNotice" && box->isVisible()) return box;
  }
  return nullptr;
}

struct WindowRound {
  // The flash takes a while, block by block, so that a click lands in its middle.
  WindowRound() : link(work.File("com1")), sim(CONSOLESIM_PATH, link, {"--flash-block-ms", "5"}) {
    folder.Copy(ROMBURN, "romburn");
    paths.Set(1, link);
    paths.Set(2, work.File("no-com2"));
    setenv("TILTDESK_COM1", link.c_str(), 1);
    serial = MakeRealSerialPort(paths);
    std::filesystem::create_directories(install);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(install);
    system.currentDir = install;
    const std::string command = std::string("\"") + MKPACKAGE +
                                "\" --game 50120 --version 1.20 --date 03152026 --parts B "
                                "--program 1 --stub \"" +
                                PKGSTUB + "\" --out \"" + install + "\" >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    form = std::make_unique<MainForm>(
        m, MainFormServices{host, system, *serial, *fs, LocaleInfo(), {}, &folder.runner()});
  }
  ~WindowRound() {
    if (QMessageBox* box = OpenNotice()) box->done(0);
    host.SetMainWindow(nullptr);
    window.reset();
    host.CloseDialogs();
    std::filesystem::current_path(previous);
    unsetenv("TILTDESK_COM1");
  }

  TempDir work;
  std::string link;
  std::string install = work.File("tiltdesk");
  Simulator sim;
  ProgramFolder folder;
  SerialPortPaths paths;
  std::filesystem::path previous;
  MainModule m;
  QtHost host;
  FakeSystemServices system;
  std::unique_ptr<SerialPort> serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  std::unique_ptr<MainForm> form;
  std::unique_ptr<MainWindow> window;
};

TEST(WindowUpdate, AClickDuringTheFlashHoldsUpNeitherTheRunNorTheReconnect) {
  for (bool click : {false, true}) {
    WindowRound r;
    ASSERT_TRUE(r.sim.ready());
    ASSERT_TRUE(r.form->Form_Load());
    r.window = std::make_unique<MainWindow>(*r.form, r.host);
    r.host.SetMainWindow(r.window.get());
    r.window->show();
    r.host.SyncAll();
    QTest::mouseClick(r.window->findChild<QPushButton*>("ConnectButton"), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return r.form->link().Connected() && !r.m.Busy; }))
        << click << r.form->ui()("StatusText").caption;
    ASSERT_FALSE(r.form->ui()("UpdateListBox").items.empty());
    r.form->ui()("UpdateListBox").listIndex = 0;
    r.form->UpdateListBox_Click();
    r.host.SyncAll();

    // The click comes once the flash tool shows its progress, and nobody answers the notice.
    bool clicked = false;
    int progressAtClick = -1, progressAfter = -1;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
      const Control& bar = r.form->ui()("UpdateProgressBar");
      if (clicked && bar.visible) progressAfter = static_cast<int>(bar.progress);
      if (!click || clicked || !bar.visible || bar.progress <= 0) return;
      clicked = true;
      progressAtClick = static_cast<int>(bar.progress);
      QTest::mouseClick(r.window->findChild<QPushButton*>("ScanButton"), Qt::LeftButton);
    });
    clicker.start(10);
    // The watchdog: a notice that holds the run up is closed, and the test fails.
    bool heldUp = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QMessageBox* box = OpenNotice()) {
        heldUp = true;
        box->done(0);
      }
    });
    watchdog.start(kWatchdogMsForRound);

    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(r.window->findChild<QPushButton*>("UpdateButton"), Qt::LeftButton);
    const auto toolEnded = std::chrono::steady_clock::now();
    EXPECT_EQ(r.form->link().AcquireState(), kAcquireRestart) << click;
    ASSERT_TRUE(RunUntil([&] { return !r.m.Busy; })) << click;
    const auto back = std::chrono::steady_clock::now();
    watchdog.stop();
    clicker.stop();

    EXPECT_FALSE(heldUp) << click;
    EXPECT_EQ(clicked, click);
    // The bar went on moving behind the open notice.
    if (click) {
      EXPECT_GT(progressAfter, progressAtClick);
    }
    EXPECT_EQ(OpenNotice() != nullptr, click);
    EXPECT_TRUE(r.form->link().Connected()) << click;
    EXPECT_EQ(r.form->ui()("GameVersion").caption, "Version 1.20") << click;
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const long long run = duration_cast<milliseconds>(toolEnded - start).count();
    const long long reconnect = duration_cast<milliseconds>(back - toolEnded).count();
    // The machine restarts within seconds; the restart wait's own limit is 90 seconds.
    EXPECT_LT(reconnect, 30000) << click;
    std::printf("[ timing ] click during the run: %s; run %lld ms, reconnect %lld ms\n",
                click ? "yes" : "no", run, reconnect);
  }
}

}  // namespace
}  // namespace tiltdesk
