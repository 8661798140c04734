// The update sequence on Windows with the real spawnkit.dll: a flash tool whose exit code was read
// gets the trouble dialog with its output whatever the number, a crash code such as 0xC0000005
// included (it reads as a negative number); only a tool that never ran gets the plain box.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "fakes.h"
#include "process_runner.h"
#include "quick_connect.h"
#include "run/update_run.h"
#include "scripted_host.h"
#include "temp_dir.h"
#include "updates/update_library.h"

namespace tiltdesk {
namespace {

const char kPackage[] = "ZELKOVA_50120_0120_03152026_B_1REL0001.EXE";

// The build's paths are the development machine's; Wine reaches them through drive Z: whatever
// the current drive.
std::string BuildPath(const std::string& path) {
  return path.size() > 1 && path[0] == '/' ? "Z:" + path : path;
}

// The flash tool is found along PATH: the test program's own folder, which the system searches
// first, is the build folder.
class SearchPath {
 public:
  explicit SearchPath(const std::string& folder) {
    char old[32768];
    DWORD size = GetEnvironmentVariableA("PATH", old, sizeof old);
    saved_ = size > 0 && size < sizeof old ? std::string(old, size) : "";
    SetEnvironmentVariableA("PATH", (folder + ";" + saved_).c_str());
  }
  ~SearchPath() { SetEnvironmentVariableA("PATH", saved_.c_str()); }

 private:
  std::string saved_;
};

struct Bench {
  explicit Bench(bool withTool) {
    EXPECT_TRUE(CopyFileA(BuildPath(std::string(SPAWNKIT_DIR) + "/spawnkit.dll").c_str(),
                          program.File("spawnkit.dll").c_str(), FALSE));
    if (withTool) {
      EXPECT_TRUE(
          CopyFileA(BuildPath(STAND_IN_TOOL).c_str(), tools.File("romburn.exe").c_str(), FALSE));
    }
    EXPECT_TRUE(CopyFileA(BuildPath(STAND_IN_TOOL).c_str(), install.File(kPackage).c_str(), FALSE));
    runner = MakeRealProcessRunner(program.path());
    SetCurrentDirectoryA(install.path().c_str());
    system.currentDir = install.path();
    form = std::make_unique<MainForm>(
        m, MainFormServices{host, system, serial, *fs, LocaleInfo(), {}, runner.get()});
    EXPECT_TRUE(form->Form_Load());
    ConnectToAnsweringConsole(*form, serial, "50120", "1.10");
    form->updates().SearchAndFillUpdateList();
    form->ui()("UpdateListBox").listIndex = 0;
    form->ui().Raise("UpdateListBox", -1, FormEvent::Click);
  }
  ~Bench() {
    SetCurrentDirectoryA(program.path().c_str());
    form.reset();
    runner.reset();
  }

  TempDir program;
  TempDir tools;
  SearchPath path{tools.path()};
  TempDir install;
  std::unique_ptr<ProcessRunner> runner;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  std::unique_ptr<MainForm> form;
};

TEST(Win32UpdateRun, AToolWhoseExitCodeWasReadGetsTheTroubleDialogWithItsOutput) {
  struct Case {
    const char* exit;     // STAND_IN_EXIT; null: no flash tool at all
    const char* message;  // the first line shown
    const char* added;    // the line after it, or null
    bool dialog;          // the trouble dialog, with the tool's output as details
  } cases[] = {
      {"0xC0000005", "Unable to update due to romburn failure [-1073741819]",
       "romburn ended abnormally with code -1073741819 (0xC0000005).", true},
      {"3", "Unable to update due to romburn failure [3]", nullptr, true},
      {nullptr, "Unable to update due to romburn failure [-1]", nullptr, false},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("STAND_IN_EXIT", c.exit);
    Bench b(c.exit != nullptr);
    ASSERT_TRUE(b.form->ui()("UpdateButton").enabled);
    std::vector<std::string> shown;
    b.host.onModal = [&](Form& dialog) {
      shown.push_back(dialog("MsgBoxLabel").caption);
      shown.push_back(dialog("DetailTextBox").caption);
      MsgBoxForm::Dismiss(dialog);
    };
    b.form->UpdateButton_Click();
    SetEnvironmentVariableA("STAND_IN_EXIT", nullptr);

    const std::string message =
        c.dialog ? (shown.empty() ? "" : shown[0])
                 : (b.host.messages.empty() ? "" : b.host.messages.back().prompt);
    EXPECT_EQ(shown.empty(), !c.dialog) << c.message;
    // A tool that could not start is told in the same message, before the update's failure.
    if (c.exit) {
      EXPECT_EQ(message.substr(0, message.find('\r')), c.message) << message;
    } else {
      EXPECT_NE(message.find(std::string("\r") + c.message + "\r"), std::string::npos) << message;
    }
    if (c.added) {
      EXPECT_NE(message.find(std::string("\r") + c.added + "\r"), std::string::npos) << message;
    }
    EXPECT_NE(message.find("\rRun log: " + b.form->run().runLog().Path()), std::string::npos)
        << message;
    if (c.dialog) {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_NE(shown[1].find("romburn: machine stopped answering at block 3"), std::string::npos)
          << shown[1];
      // The record holds the whole output, its first line too, read beside the library; and no
      // program holds it open for writing, as one that inherited it would.
      HANDLE file = CreateFileA(b.form->run().runLog().Path().c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE)
          << b.form->run().runLog().Path() << " " << GetLastError();
      std::string record(1 << 20, '\0');
      DWORD got = 0;
      ReadFile(file, &record[0], static_cast<DWORD>(record.size()), &got, nullptr);
      CloseHandle(file);
      record.resize(got);
      char first[96];
      std::snprintf(first, sizeof first, "\n%-68s%8d\r\n", "romburn: writing block", 2000);
      EXPECT_NE(record.find(first), std::string::npos) << record.substr(0, 2000);
      // Only the update failure; no "Unable to start program" before it.
      EXPECT_TRUE(b.host.messages.empty()) << b.host.messages[0].prompt;
    } else {
      ASSERT_EQ(b.host.messages.size(), 1u);
      EXPECT_EQ(
          b.host.messages[0].prompt.rfind("Unable to start program: 2\rromburn was not found", 0),
          0u)
          << b.host.messages[0].prompt;
    }
  }
}

TEST(Win32UpdateRun, APackageBuiltForAnotherSystemIsNamedSoWithoutTheSpaceAdvice) {
  // A Linux-built package: an ELF file under the package's name, and a script.
  for (const std::string& content : {std::string("\x7f"
                                                 "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0",
                                                 16),
                                     std::string("#!/bin/sh\n")}) {
    Bench b(true);
    HANDLE file = CreateFileA(b.install.File(kPackage).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr);
    CloseHandle(file);
    b.form->UpdateButton_Click();
    std::vector<std::string> shown = b.host.Prompts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unable to start program: 193\r" + b.install.File(kPackage) +
                            " is not a program for this system (damaged, empty, or made for "
                            "another one).\rUnable to extract update files [-1].\rRun log: " +
                            b.form->run().runLog().Path());
    EXPECT_EQ(b.form->ui()("ConnectButton").caption, "Disconnect from Game");
  }
}

}  // namespace
}  // namespace tiltdesk
