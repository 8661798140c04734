// The update sequence behind the Update button, from the window's side: a machine connected over
// the stand-in port, real packages unpacked by real child processes, and flash tools that are
// small scripts in the program's folder (the real flash tool has a round of its own).
#include "run/update_run.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/session.h"
#include "fakes.h"
#include "link/game_link.h"
#include "program_folder.h"
#include "quick_connect.h"
#include "scripted_host.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Builds a real package into folder and returns its path.
std::string MakePackage(const std::string& folder, const std::string& version, char parts) {
  std::string out = folder + "/made";
  std::filesystem::create_directories(out);
  std::string command = std::string("\"") + MKPACKAGE + "\" --game 50120 --version " + version +
                        " --date 03152026 --parts " + parts + " --program 1 --stub \"" + PKGSTUB +
                        "\" --out \"" + out + "\" >/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  std::string path = std::filesystem::directory_iterator(out)->path().string();
  std::string stored = folder + "/" + std::filesystem::path(path).filename().string();
  std::filesystem::rename(path, stored);
  std::filesystem::remove(out);
  return stored;
}

// The last line of text that begins with start, without its line end.
std::string LastLine(const std::string& text, const std::string& start) {
  size_t at = text.rfind("\n" + start);
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at + 1);
  return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// A technician's PC: the program in a folder of its own, connected to game 50120 at 1.10 over
// the stand-in port, with packages in its install folder.
struct Bench {
  Bench() {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(install.path());
    system.currentDir = install.path();
    EXPECT_TRUE(form.Form_Load());
    ConnectToAnsweringConsole(form, serial, "50120", "1.10");
  }
  ~Bench() { std::filesystem::current_path(previous); }

  // Puts a package in the install folder, lists it and chooses it.
  void Choose(const std::string& version, char parts) {
    package = MakePackage(install.path(), version, parts);
    ASSERT_FALSE(package.empty());
    form.updates().SearchAndFillUpdateList();
    ASSERT_EQ(form.ui()("UpdateListBox").items.size(), 1u);
    form.ui()("UpdateListBox").listIndex = 0;
    form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
    ASSERT_TRUE(form.ui()("UpdateButton").enabled);
  }
  // A flash tool that notes its command line, prints, and ends with code.
  void Romburn(int code, const std::string& output = "") {
    folder.Script("romburn", "printf '%s\\n' \"$0 $*\" > \"" + install.File("romburn.args") +
                                 "\"\n" + output + "exit " + std::to_string(code) + "\n");
  }
  std::string RomburnArgs() const {
    std::string text = install.Read("romburn.args");
    size_t space = text.find(' ');
    return space == std::string::npos ? text : text.substr(space + 1, text.size() - space - 2);
  }
  // The restarted machine: its boot output, then the answers to a connect, reporting version.
  void ComeBack(const std::string& version) {
    const std::string identity = "game_id:             50120\r\ngame_version:        " + version +
                                 "\r\ngame_reloc:          0x00400000\r\n% ";
    for (const std::string& reply :
         {std::string("im_mask[0-3] are: OK\r\n% "), std::string("\r\n% "),
          "bootdata current\r\n" + identity, "bootdata rom\r\n" + identity}) {
      serial.incoming += reply;
      form.DialogueTick();
    }
  }
  std::vector<std::string> Log() { return Session(form).StatusLines(); }
  // The run's record, beside the settings file; the message names it on its last line.
  std::string RunLogPath() { return form.run().runLog().Path(); }
  std::string RunLogText() { return ReadAll(RunLogPath()); }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Messages() const { return host.Prompts(); }
  std::string LastLog() { return Log().back(); }

  TempDir install;
  std::filesystem::path previous;
  ProgramFolder folder;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form{m, {host, system, serial, *fs, LocaleInfo(), {}, &folder.runner()}};
  std::string package;
};

TEST(UpdateSequence, RomFilePrefixAndFlashToolCommandLine) {
  struct Case {
    int32_t speed, game;
    double version;
    int parts;
    int32_t port;
    const char* line;
  } cases[] = {
      {115200, 50070, 1.5, 1, 1, "romburn -b115200 -p.\\50070 -fzelkova_50070_0150_ -gfonly com1"},
      {9600, 50120, 0.1, 2, 2, "romburn -b9600 -p.\\50120 -fzelkova_50120_0010_ -sfonly com2"},
      {57600, 50120, 10, 0, 1, "romburn -b57600 -p.\\50120 -fzelkova_50120_1000_ com1"},
      {38400, 5007, 12.34, 0, 2, "romburn -b38400 -p.\\5007 -fzelkova_5007_1234_ com2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RomburnCommandLine(c.speed, c.game, c.version, c.parts, c.port), c.line) << c.line;
}

TEST(UpdateSequence, SuccessUnpacksFlashesAndHandsOverToTheRestartWait) {
  struct Case {
    char parts;
    int chosen;  // parts option clicked after the preset, -1 to keep it
    const char* ending;
  } cases[] = {{'B', -1, " com1"}, {'B', 1, " -gfonly com1"}, {'S', -1, " -sfonly com1"}};
  for (const Case& c : cases) {
    Bench b;
    b.Choose("1.20", c.parts);
    if (c.chosen >= 0) b.form.ui().Raise("UpdatePartsOptions", c.chosen, FormEvent::Click);
    b.Romburn(0, "echo '  progress'\n");
    b.form.ui().Raise("UpdateButton", -1, FormEvent::Click);

    EXPECT_TRUE(b.host.messages.empty()) << c.parts;
    EXPECT_EQ(b.RomburnArgs(), std::string("-b115200 -p.\\50120 -fzelkova_50120_0120_") + c.ending);
    // The package unpacked itself into the game's folder.
    EXPECT_TRUE(std::filesystem::exists(b.install.File("50120"))) << c.parts;
    std::vector<std::string> log = b.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Updating Game - completed");
    EXPECT_EQ(log.back(), "Reconnect to machine....");
    EXPECT_EQ(b.form.ui()("GameNumber").caption, "");
    EXPECT_EQ(b.form.ui()("GameVersion").caption, "");
    EXPECT_FALSE(b.form.ui()("UpdateProgressBar").visible);
    EXPECT_FALSE(b.form.ui()("UpdateButton").enabled);
    EXPECT_EQ(b.form.ui().mousePointer, kPointerHourglass);
    EXPECT_EQ(b.form.link().ConnectMode(), kConnectAfterRestart);
    EXPECT_EQ(b.form.link().AcquireState(), kAcquireRestart);
    EXPECT_EQ(b.form.link().IdleTicksLeft(), GameLink::kRestartIdleTicks);
    EXPECT_EQ(b.form.ui()("Timer1").interval, 500);
    EXPECT_TRUE(b.form.port().PortOpen());
    // Busy lasts until the machine is back.
    EXPECT_TRUE(b.m.Busy);
  }
}

TEST(UpdateSequence, AFailedFlashShowsTheToolsOutputAndDropsTheLink) {
  Bench b;
  b.Choose("1.20", 'B');
  // Ten output chunks would not fit: the tool prints in one go here, so the details hold it.
  b.Romburn(3, "echo 'romburn: block 12 refused by the machine'\n");
  std::vector<std::string> shown;
  b.host.onModal = [&](Form& dialog) {
    shown.push_back(dialog("MsgBoxLabel").caption);
    shown.push_back(dialog("DetailTextBox").caption);
    MsgBoxForm::Dismiss(dialog);
  };
  b.form.UpdateButton_Click();
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(b.RunLogPath().rfind(b.install.File("logs") + "/run-", 0), 0u) << b.RunLogPath();
  EXPECT_EQ(shown[0], "Unable to update due to romburn failure [3]\rRun log: " + b.RunLogPath());
  EXPECT_EQ(shown[1], "romburn: block 12 refused by the machine");
  EXPECT_EQ(b.form.LastTrouble().text, shown[0]);
  // The record: what was asked, each program with its command line, output and exit code.
  const std::string record = b.RunLogText();
  for (const std::string& part :
       {std::string("Machine before: game 50120, version 1.10"),
        "Start: " + b.package + " -dir -over=all", std::string("Exit code 0"),
        std::string("Start: romburn -b115200 -p.\\50120 -fzelkova_50120_0120_ com1"),
        std::string("----- output -----\nromburn: block 12 refused by the machine\n"
                    "----- end of output -----"),
        std::string("Exit code 3"),
        std::string("Result: Unable to update due to romburn failure [3]\nRun ended ")}) {
    EXPECT_NE(record.find(part), std::string::npos) << part << "\n--- in ---\n" << record;
  }
  EXPECT_EQ(b.LastLog(), "Disconnected from Game");
  EXPECT_EQ(b.Log()[b.Log().size() - 2], "Updating Game - failed");
  EXPECT_EQ(b.form.ui()("ConnectButton").caption, "Connect to Game");
  EXPECT_TRUE(b.form.ui()("UpdateListBox").items.empty());
  EXPECT_EQ(b.form.ui().mousePointer, kPointerDefault);
  EXPECT_EQ(b.form.ui()("Timer1").interval, 0);
}

TEST(UpdateSequence, TheProgramsOfTheRunAreNotHandedTheRunLog) {
  Bench b;
  b.Choose("1.20", 'B');
  b.Romburn(3, "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done\n");
  b.host.onModal = [&](Form& dialog) { MsgBoxForm::Dismiss(dialog); };
  b.form.UpdateButton_Click();
  const std::string record = b.RunLogText();
  ASSERT_NE(record.find("----- output -----\n"), std::string::npos) << record;
  EXPECT_EQ(record.find(b.install.File("logs/run-"), record.find("----- output -----")),
            std::string::npos)
      << record;
}

TEST(UpdateSequence, AMissingFlashToolGivesTheStartFailureAndTheUpdateFailureInOneMessage) {
  Bench b;
  b.Choose("1.20", 'P');
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  TempDir nothing;
  setenv("PATH", nothing.path().c_str(), 1);
  b.form.UpdateButton_Click();
  setenv("PATH", saved.c_str(), 1);
  // The written lines stay first; then the name, the folders searched, and where it belongs.
  EXPECT_EQ(b.Messages(),
            (std::vector<std::string>{
                "Unable to start program: 2\rromburn was not found. Looked in:\r  " +
                b.folder.dir().path() + "\r  " + nothing.path() + "\rPut romburn into " +
                b.folder.dir().path() +
                " or into a folder of the search path (PATH).\rUnable to update due to romburn "
                "failure [-1]\rRun log: " +
                b.RunLogPath()}));
  for (const ShownMessage& msg : b.host.messages) EXPECT_EQ(msg.title, kTroubleTitle);
  EXPECT_NE(b.RunLogText().find("romburn was not found"), std::string::npos);
  EXPECT_EQ(b.Log()[b.Log().size() - 2], "Updating Game - failed");
  EXPECT_EQ(b.form.ui()("ConnectButton").caption, "Connect to Game");
}

TEST(UpdateSequence, ACorruptPackageIsNotFlashedAndTheLinkStays) {
  Bench b;
  b.Choose("1.20", 'B');
  b.Romburn(0);
  {
    std::fstream file(b.package, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-100, std::ios::end);
    file.put('\x5a');
  }
  b.form.UpdateButton_Click();
  // The package's own words, not the guess about space.
  ASSERT_EQ(b.Messages().size(), 1u);
  EXPECT_EQ(b.Messages()[0], "Unable to extract update files [2].\rThe package reported:\r  " +
                                 LastLine(b.RunLogText(), "pkgstub: ") +
                                 "\rRun log: " + b.RunLogPath());
  EXPECT_NE(b.Messages()[0].find("checksum"), std::string::npos) << b.Messages()[0];
  EXPECT_FALSE(std::filesystem::exists(b.install.File("romburn.args")));
  EXPECT_FALSE(std::filesystem::exists(b.install.File("50120")));
  EXPECT_EQ(b.form.ui()("ConnectButton").caption, "Disconnect from Game");
  EXPECT_TRUE(b.form.ui()("UpdateButton").enabled);
  EXPECT_EQ(b.form.ui().mousePointer, kPointerDefault);
}

TEST(UpdateSequence, APackageThatFailsSaysWhyAndSpaceIsNamedOnlyWhereItCanBeTheCause) {
  enum Damage { kEmpty, kNoExecuteBit, kGameFolderTaken, kSilentFailure };
  struct Case {
    const char* name;
    Damage damage;
    const char* startFailure;  // the first message, when the package cannot start
    const char* result;        // the extraction failure's first line
    const char* cause;         // what follows it, before the space advice and the run log
    bool spaceAdvice;
  } cases[] = {
      {"empty", kEmpty, "Unable to start program: 8\r%P is not a program for this system",
       "Unable to extract update files [-1].", "", false},
      {"no execute bit", kNoExecuteBit, "Unable to start program: 13\r%P may not be run",
       "Unable to extract update files [-1].", "", false},
      {"game folder taken", kGameFolderTaken, nullptr, "Unable to extract update files [4].",
       "\rThe package reported:\r  pkgstub: cannot open folder 50120: Not a directory\rA file "
       "named 50120 in %I stands where the game's folder must be made: move or rename it.",
       false},
      {"silent failure", kSilentFailure, nullptr, "Unable to extract update files [7].", "", true},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Choose("1.20", 'B');
    b.Romburn(0);
    switch (c.damage) {
      case kEmpty:
        std::filesystem::resize_file(b.package, 0);
        break;
      case kNoExecuteBit:
        chmod(b.package.c_str(), 0644);
        break;
      case kGameFolderTaken:
        b.install.Write("50120", "a file where the game folder goes");
        break;
      case kSilentFailure:
        b.install.Write(std::filesystem::path(b.package).filename().string(),
                        "#!/bin/sh\nexit 7\n");
        break;
    }
    b.form.UpdateButton_Click();
    // One message: the start failure, when the package could not start, then the result.
    std::vector<std::string> shown = b.Messages();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    const std::string& message = shown[0];
    std::string head = std::string(c.result) + c.cause;
    if (head.find("%I") != std::string::npos) head.replace(head.find("%I"), 2, b.install.path());
    size_t at = 0;
    if (c.startFailure) {
      std::string expected = c.startFailure;
      expected.replace(expected.find("%P"), 2, b.package);
      EXPECT_EQ(message.rfind(expected, 0), 0u) << c.name << ": " << message;
      at = message.find("\r" + head);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << message;
      ++at;
    }
    EXPECT_EQ(message.compare(at, head.size(), head), 0) << c.name << ": " << message;
    const std::string advice = "\rCheck for sufficient space in " + b.install.path() + "\r";
    EXPECT_EQ(message.find(advice) != std::string::npos, c.spaceAdvice)
        << c.name << ": " << message;
    EXPECT_EQ(message.substr(message.rfind('\r')), "\rRun log: " + b.RunLogPath()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(b.install.File("romburn.args"))) << c.name;
    EXPECT_EQ(b.form.ui()("ConnectButton").caption, "Disconnect from Game") << c.name;
    EXPECT_TRUE(b.form.ui()("UpdateButton").enabled) << c.name;
  }
}

TEST(UpdateSequence, APackageNotNewerIsFlashedOnlyAfterYes) {
  struct Case {
    const char* version;
    int answer;
    const char* question;
    bool flashed;
  } cases[] = {
      {"1.10", kIdNo, "The version you have selected is the same as the current machine version.",
       false},
      {"1.05", kIdNo, "The version you have selected is older than the current machine version.",
       false},
      {"1.05", kIdYes, "The version you have selected is older than the current machine version.",
       true},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Choose(c.version, 'B');
    b.Romburn(0);
    b.host.answers.push_back(c.answer);
    b.form.UpdateButton_Click();
    ASSERT_FALSE(b.host.messages.empty()) << c.version;
    EXPECT_EQ(b.host.messages[0].prompt,
              std::string(c.question) + "\rDo you still wish to update the machine?");
    EXPECT_EQ(b.host.messages[0].style, 36);
    EXPECT_EQ(b.host.messages[0].title, kNoticeTitle);
    EXPECT_EQ(std::filesystem::exists(b.install.File("romburn.args")), c.flashed) << c.version;
    EXPECT_EQ(std::filesystem::exists(b.install.File("50120")), c.flashed) << c.version;
    if (!c.flashed) {
      EXPECT_EQ(b.LastLog(), "Connecting to game - completed");
      EXPECT_TRUE(b.form.ui()("UpdateButton").enabled);
      EXPECT_EQ(b.form.ui().mousePointer, kPointerDefault);
    }
  }
}

TEST(UpdateSequence, NothingRunsWithoutAChosenEntryOrAConnectedMachine) {
  Bench b;
  b.Choose("1.20", 'B');
  b.Romburn(0);
  b.form.ui()("UpdateListBox").listIndex = -1;
  b.form.UpdateButton_Click();
  b.form.ui()("UpdateListBox").listIndex = 5;  // beyond the entries
  b.form.UpdateButton_Click();
  b.form.ui()("UpdateListBox").listIndex = 0;
  b.form.ui().Raise("ConnectButton", -1, FormEvent::Click);  // disconnects
  b.form.UpdateButton_Click();
  EXPECT_TRUE(b.host.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(b.install.File("romburn.args")));
  EXPECT_FALSE(std::filesystem::exists(b.install.File("50120")));
}

// Every other request during the tool's run is refused with the busy notice, which never opens a
// loop of its own inside the wait: the run goes on, and the restart wait begins as without them.
TEST(UpdateSequence, OtherHandlersRefuseWhileTheToolRunsWithoutHoldingItUp) {
  Bench b;
  b.Choose("1.20", 'B');
  b.Romburn(0);
  int cancelled = 0;
  bool tried = false;
  b.host.onDoEvents = [&] {
    if (tried || !b.m.Busy || b.host.waiting == 0) return;
    tried = true;
    b.form.ui().Raise("ConnectButton", -1, FormEvent::Click);
    b.form.ui().Raise("ScanButton", -1, FormEvent::Click);
    b.form.ui().Raise("Command1", -1, FormEvent::Click);
    EventArgs close;
    close.cancel = &cancelled;
    b.form.ui().Raise("", -1, FormEvent::QueryUnload, close);
    b.form.AboutButton_MouseUp(1, 3, 0, 0);
    b.form.ui()("UpdateListBox").listIndex = 0;
    b.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  };
  b.form.UpdateButton_Click();
  ASSERT_TRUE(tried);
  EXPECT_EQ(b.host.modalInWait, 0);
  EXPECT_EQ(b.host.notices.size(), 5u);
  EXPECT_EQ(b.Messages(), std::vector<std::string>(5, kBusyMessage));
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(b.form.Ended());
  EXPECT_EQ(b.LastLog(), "Reconnect to machine....");
  EXPECT_FALSE(b.form.ui()("UpdateButton").enabled);
  EXPECT_EQ(b.form.link().IdleTicksLeft(), GameLink::kRestartIdleTicks);
  EXPECT_FALSE(b.form.MessageBoxOpen());
  b.ComeBack("1.20");
  EXPECT_EQ(b.LastLog(), "Reconnect to machine - completed");
  EXPECT_EQ(b.form.run().LastOutcome().result, UpdateResult::Verified);
}

// From the click to the machine's return the window takes no second update, scan, connect or
// disconnect; the list is offered anew afterwards and the window is in one piece.
TEST(UpdateSequence, TheRestartWaitIsGuarded) {
  Bench b;
  b.Choose("1.20", 'B');
  b.Romburn(0);
  b.form.UpdateButton_Click();
  ASSERT_EQ(b.form.link().AcquireState(), kAcquireRestart);
  const std::vector<std::string> logBefore = b.Log();

  b.form.ui()("UpdateListBox").listIndex = 0;
  b.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_FALSE(b.form.ui()("UpdateButton").enabled);
  std::filesystem::remove(b.install.File("romburn.args"));
  b.form.UpdateButton_Click();
  b.form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);
  EXPECT_FALSE(std::filesystem::exists(b.install.File("romburn.args")));
  b.form.ui().Raise("ScanButton", -1, FormEvent::Click);
  b.form.ui().Raise("ConnectButton", -1, FormEvent::Click);
  EXPECT_EQ(b.Messages(), std::vector<std::string>(2, kBusyMessage));
  EXPECT_EQ(b.host.modalInWait, 0);
  EXPECT_EQ(b.Log(), logBefore);
  EXPECT_EQ(b.form.ui()("ConnectButton").caption, "Disconnect from Game");
  EXPECT_EQ(b.form.link().AcquireState(), kAcquireRestart);
  EXPECT_TRUE(b.m.Busy);

  b.ComeBack("1.20");
  EXPECT_FALSE(b.m.Busy);
  EXPECT_TRUE(b.form.link().Connected());
  EXPECT_EQ(b.form.ui()("GameVersion").caption, "Version 1.20");
  EXPECT_EQ(b.form.ui().mousePointer, kPointerDefault);
  EXPECT_FALSE(b.form.ui()("UpdateButton").enabled);
  b.form.ui()("UpdateListBox").listIndex = 0;
  b.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_TRUE(b.form.ui()("UpdateButton").enabled);
}

// The version the machine reports after the restart is checked against the package's.
TEST(UpdateSequence, TheMachinesVersionAfterTheRestartIsChecked) {
  struct Case {
    const char* reported;
    UpdateResult result;
    bool warned;
  } cases[] = {
      {"1.20", UpdateResult::Verified, false},
      {"1.10", UpdateResult::OtherVersion, true},
      {"1.21", UpdateResult::OtherVersion, true},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Choose("1.20", 'B');
    b.Romburn(0);
    std::vector<UpdateResult> told;
    b.form.run().onOutcome = [&](const UpdateOutcome& outcome) { told.push_back(outcome.result); };
    b.form.UpdateButton_Click();
    b.ComeBack(c.reported);
    EXPECT_EQ(told, std::vector<UpdateResult>{c.result}) << c.reported;
    const std::string version = std::string("Version ") + c.reported;
    EXPECT_EQ(b.form.ui()("GameVersion").caption, version);
    if (!c.warned) {
      EXPECT_TRUE(b.host.messages.empty()) << c.reported;
      EXPECT_EQ(b.LastLog(), "Reconnect to machine - completed");
      continue;
    }
    ASSERT_EQ(b.host.messages.size(), 1u) << c.reported;
    EXPECT_EQ(b.host.messages[0].prompt, OtherVersionWarning(1.20, std::stod(c.reported)));
    EXPECT_NE(b.host.messages[0].prompt.find(c.reported), std::string::npos);
    EXPECT_NE(b.host.messages[0].prompt.find("1.20"), std::string::npos);
    EXPECT_EQ(b.host.messages[0].title, kTroubleTitle);
    EXPECT_EQ(b.LastLog(), std::string("Update check: machine at version ") + c.reported +
                               ", package 1.20 - failed");
  }
}

// Update takes clicks only while a machine is connected, whatever the list holds.
TEST(UpdateSequence, UpdateIsNeverEnabledWithoutAConnectedMachine) {
  struct Case {
    const char* how;
    std::function<void(Bench&)> lose;
  } cases[] = {
      {"disconnect, then list again",
       [](Bench& b) {
         b.form.ui().Raise("ConnectButton", -1, FormEvent::Click);
         b.form.updates().SearchAndFillUpdateList();
       }},
      {"flash, then the machine never comes back",
       [](Bench& b) {
         b.Romburn(0);
         b.form.UpdateButton_Click();
         // The restart wait runs out, and so does the connect that follows it.
         for (int i = 0; i < 400 && b.form.link().DialogueRunning(); ++i) b.form.DialogueTick();
         b.form.updates().SearchAndFillUpdateList();
       }},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Choose("1.20", 'B');
    c.lose(b);
    ASSERT_FALSE(b.form.link().Connected()) << c.how;
    ASSERT_FALSE(b.form.ui()("UpdateListBox").items.empty()) << c.how;
    b.form.ui()("UpdateListBox").listIndex = 0;
    b.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
    EXPECT_FALSE(b.form.ui()("UpdateButton").enabled) << c.how;
    EXPECT_FALSE(b.m.Busy) << c.how;
  }
}

// True once the process is gone or only waits to be reaped; false if it still runs at the
// watchdog. Polls without sleeping: the group was signalled before this is called.
bool Gone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() &&
        (text[close + 2] == 'Z' || text[close + 2] == 'X'))
      return true;
    sched_yield();
  }
  return false;
}

// A flash tool that writes nothing and whose counter never moves: after the stall time the
// technician is asked; Yes stops the tool and everything it started, and the update fails with
// the tool's output; No lets it go on.
TEST(UpdateSequence, AStalledFlashToolIsStoppedOnlyWhenTheTechnicianSaysSo) {
  for (int answer : {kIdYes, kIdNo}) {
    Bench b;
    b.Choose("1.20", 'B');
    const std::string go = b.install.File("go");
    const std::string helperPid = b.install.File("helper.pid");
    // A helper in the tool's group that would go on holding the port; the tool ends by itself
    // only once told to.
    b.Romburn(0, "sleep 600 & echo $! > \"" + helperPid + "\"\nwhile [ ! -e \"" + go +
                     "\" ]; do sleep 0.05; done\nkill $!\n");
    int64_t now = 0;
    b.form.run().program().guard().SetClock([&] { return now; });
    b.host.onDoEvents = [&] {
      now += 30000;
      // The watchdog: a run still under way after an hour of steps has not been stopped.
      if (now > 3600000) std::ofstream(go) << "";
    };
    b.host.onMsgBox = [&](const ShownMessage& msg) {
      if (msg.prompt.find("stalled") != std::string::npos && answer == kIdNo)
        std::ofstream(go) << "";
    };
    b.host.answers.push_back(answer);
    std::vector<std::string> trouble;
    b.host.onModal = [&](Form& dialog) {
      trouble.push_back(dialog("MsgBoxLabel").caption);
      MsgBoxForm::Dismiss(dialog);
    };
    b.form.UpdateButton_Click();

    ASSERT_FALSE(b.host.messages.empty()) << answer;
    EXPECT_EQ(b.host.messages[0].prompt, StallQuestion(RunGuard::kDefaultStallMs));
    EXPECT_EQ(b.host.messages[0].style, kMbYesNo + kMbQuestion);
    EXPECT_LT(now, 3600000) << answer;
    if (answer == kIdYes) {
      EXPECT_EQ(b.form.run().LastOutcome().result, UpdateResult::Stopped);
      ASSERT_EQ(trouble.size(), 1u);
      EXPECT_EQ(trouble[0].rfind("The update was stopped before romburn ended [143]", 0), 0u)
          << trouble[0];
      EXPECT_EQ(b.Log()[b.Log().size() - 2], "Updating Game - failed");
      EXPECT_FALSE(b.form.link().Connected());
      std::ifstream pidFile(helperPid);
      pid_t helper = 0;
      ASSERT_TRUE(pidFile >> helper);
      EXPECT_TRUE(Gone(helper));
    } else {
      EXPECT_TRUE(trouble.empty());
      EXPECT_EQ(b.LastLog(), "Reconnect to machine....");
      EXPECT_TRUE(b.m.Busy);
    }
    EXPECT_FALSE(b.m.Busy && answer == kIdYes);
  }
}

// A termination request to the window program: during the tool's run the first warns and the
// run goes on, a second stops the tool; while waiting for the machine it is refused; with
// nothing under way the program may end.
TEST(UpdateSequence, TerminationRequestsFollowTheStopRule) {
  for (int requests : {1, 2}) {
    Bench b;
    b.Choose("1.20", 'B');
    const std::string go = b.install.File("go");
    b.Romburn(0, "while [ ! -e \"" + go + "\" ]; do sleep 0.05; done\n");
    int steps = 0;
    std::vector<bool> answers;
    b.host.onDoEvents = [&] {
      if (b.host.waiting == 0 || !b.m.Busy || ++steps != 2) {
        // The watchdog: the tool ends by itself after a minute of steps if not stopped.
        if (steps > 120) std::ofstream(go) << "";
        return;
      }
      for (int i = 0; i < requests; ++i) answers.push_back(b.form.StopRequest());
      if (requests == 1) std::ofstream(go) << "";
    };
    b.host.onModal = [&](Form& dialog) { MsgBoxForm::Dismiss(dialog); };
    b.form.UpdateButton_Click();
    EXPECT_EQ(answers, std::vector<bool>(static_cast<size_t>(requests), true));
    ASSERT_FALSE(b.host.notices.empty()) << requests;
    EXPECT_EQ(b.host.notices[0].prompt, kStopWarning);
    EXPECT_EQ(b.host.modalInWait, 0);
    if (requests == 2) {
      EXPECT_EQ(b.form.run().LastOutcome().result, UpdateResult::Stopped);
      EXPECT_FALSE(b.m.Busy);
      EXPECT_FALSE(b.form.StopRequest());  // nothing under way: the program may end
      continue;
    }
    // The run went on to its end; waiting for the machine, a request is refused.
    ASSERT_EQ(b.form.link().AcquireState(), kAcquireRestart);
    EXPECT_TRUE(b.form.StopRequest());
    EXPECT_EQ(b.host.notices.back().prompt, kBusyMessage);
  }
}

}  // namespace
}  // namespace tiltdesk
