// The whole round without hardware: the window's core on the real serial layer, the simulated
// machine on a pseudo-terminal, a real package and the real flash tool. Ticks are driven here;
// between them the test waits (bounded) for the console's text, never for time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/session.h"
#include "console_simulator.h"
#include "fakes.h"
#include "program_folder.h"
#include "run/update_run.h"
#include "scripted_host.h"
#include "serial_port.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

struct Round {
  explicit Round(std::vector<std::string> simulatorOptions)
      : link(work.File("com1")), sim(CONSOLESIM_PATH, link, std::move(simulatorOptions)) {
    folder.Copy(ROMBURN, "romburn");
    paths.Set(1, link);
    paths.Set(2, work.File("no-com2"));
    // The flash tool must mean the same device by com1.
    setenv("TILTDESK_COM1", link.c_str(), 1);
    serial = MakeRealSerialPort(paths);
    std::filesystem::create_directories(install);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(install);
    system.currentDir = install;
    form = std::make_unique<MainForm>(
        m, MainFormServices{host, system, *serial, *fs, LocaleInfo(), {}, &folder.runner()});
    session = std::make_unique<Session>(*form);
  }
  ~Round() {
    std::filesystem::current_path(previous);
    unsetenv("TILTDESK_COM1");
  }
  // Runs the dialogue to its end, waiting up to a watchdog for text before each tick.
  long Dialogue() {
    return session->RunDialogue([&](int) { form->port().WaitReadable(kWatchdogMs / 10); }, 2000);
  }
  void Package(const std::string& version, char parts) {
    std::string command = std::string("\"") + MKPACKAGE + "\" --game 50120 --version " + version +
                          " --date 03152026 --parts " + parts + " --program 1 --stub \"" + PKGSTUB +
                          "\" --out \"" + install + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  TempDir work;
  std::string link;
  std::string install = work.File("tiltdesk");
  Simulator sim;
  ProgramFolder folder;
  SerialPortPaths paths;
  std::filesystem::path previous;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  std::unique_ptr<SerialPort> serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  std::unique_ptr<MainForm> form;
  std::unique_ptr<Session> session;
};

TEST(UpdateRound, TheMachineComesBackWithThePackagesVersionOrTheRoundSaysWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> simulator;
    std::vector<std::string> log;  // the status log after the update
    bool connected;
    double version;
    std::vector<std::string> messages;
  } cases[] = {
      {"flashed",
       {},
       {"Updating Game - completed", "Reconnect to machine - completed"},
       true,
       1.20,
       {}},
      {"comes back with the old version",
       {"--flash-keep-old"},
       {"Reconnect to machine - completed",
        "Update check: machine at version 1.10, package 1.20 - failed"},
       true,
       1.10,
       {}},
      {"refuses a block",
       {"--flash-refuse-block", "3"},
       {"Updating Game - failed", "Disconnected from Game"},
       false,
       1.10,
       {"Unable to update due to romburn failure [6]"}},
  };
  for (const Case& c : cases) {
    Round r(c.simulator);
    ASSERT_TRUE(r.sim.ready()) << c.name;
    r.Package("1.20", 'B');
    ASSERT_TRUE(r.session->Start()) << c.name;
    r.session->Connect();
    ASSERT_GE(r.Dialogue(), 0) << c.name;
    ASSERT_TRUE(r.session->Connected()) << c.name;
    EXPECT_DOUBLE_EQ(r.session->Game().Version, 1.10);
    ASSERT_TRUE(r.session->SelectUpdate(0)) << c.name;
    std::vector<std::string> details;
    r.host.onModal = [&](Form& dialog) {
      const std::string message = dialog("MsgBoxLabel").caption;
      details.push_back(message.substr(0, message.find('\r')));
      MsgBoxForm::Dismiss(dialog);
    };
    r.session->Update();
    ASSERT_GE(r.Dialogue(), 0) << c.name;

    std::vector<std::string> log = r.session->StatusLines();
    ASSERT_GE(log.size(), 2u) << c.name;
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), c.log) << c.name;
    EXPECT_EQ(details, c.messages) << c.name;
    EXPECT_EQ(r.session->Connected(), c.connected) << c.name;
    std::ifstream in(r.form->run().runLog().Path(), std::ios::binary);
    const std::string record((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("Machine before: game 50120, version 1.10\n"), std::string::npos)
        << c.name << record;
    if (c.connected) {
      EXPECT_EQ(r.session->Game().Number, 50120) << c.name;
      EXPECT_DOUBLE_EQ(r.session->Game().Version, c.version) << c.name;
      EXPECT_EQ(r.form->ui().mousePointer, kPointerDefault) << c.name;
      // The record is closed once the machine is back, with what it reports.
      char after[64];
      std::snprintf(after, sizeof after, "Machine after: game 50120, version %.2f\nRun ended ",
                    c.version);
      EXPECT_NE(record.find(after), std::string::npos) << c.name << record;
    } else {
      // The details end with the tool's last line, which the record holds too.
      std::string last;
      for (const std::string& entry : r.session->RunOutput())
        if (!entry.empty()) last = entry.substr(entry.rfind('\n') + 1);
      EXPECT_NE(last, "") << c.name;
      EXPECT_NE(record.find(last), std::string::npos) << c.name << record;
      // The tool's own reason is among the details it left.
      bool reason = false;
      for (const std::string& chunk : r.session->RunOutput())
        reason = reason || chunk.find("flash write error") != std::string::npos;
      std::string all;
      for (const std::string& chunk : r.session->RunOutput()) all += chunk + "|";
      EXPECT_TRUE(reason) << c.name << all;
    }
    EXPECT_FALSE(r.m.Busy) << c.name;
    // A machine back at another version is a failure the window says, naming both versions.
    const bool warned = c.connected && c.version != 1.20;
    EXPECT_EQ(r.host.Prompts(), warned ? std::vector<std::string>{OtherVersionWarning(1.20, 1.10)}
                                       : std::vector<std::string>{})
        << c.name;
  }
}

}  // namespace
}  // namespace tiltdesk
