// The program as started: the ports found below a test root, --verbose saying which device each
// port means, the data folder taken when started in the home folder, and the clean-up every
// command ends with. Each run gets a runtime folder of its own, so a copy of the program running
// elsewhere on the machine does not count as another copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Runs a command in a folder (under a time limit, so that a hanging program fails the test) and
// returns what it printed on both outputs.
std::string RunShell(const std::string& dir, const std::string& command) {
  std::string out;
  FILE* p = popen(("cd " + dir + " && timeout 60 " + command + " 2>&1").c_str(), "r");
  if (!p) return "<failed>";
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(CommandLine, VerboseShowsTheDevicesFoundAndTheDataFolderUsed) {
  namespace fs = std::filesystem;
  TempDir t;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string pts = ptsname(master);
  fs::create_directories(t.path() + "/root/dev/serial/by-id");
  fs::create_symlink(pts, t.path() + "/root/dev/serial/by-id/usb-Test_Adapter_42-if00-port0");
  fs::create_directories(t.path() + "/home");

  fs::create_directories(t.path() + "/run");
  const std::string env = "env -u XDG_DATA_HOME HOME=" + t.path() +
                          "/home XDG_RUNTIME_DIR=" + t.path() +
                          "/run TILTDESK_DEV_ROOT=" + t.path() + "/root ";
  std::string out = RunShell(t.path() + "/home", env + TILTDESK_PATH + " --verbose list 1");
  EXPECT_NE(out.find("COM1: " + pts + " (usb-Test_Adapter_42-if00-port0)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("COM2: no serial device found\n"), std::string::npos) << out;
  EXPECT_NE(out.find("install folder: " + t.path() + "/home/.local/share/tiltdesk\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::is_directory(t.path() + "/home/.local/share/tiltdesk"));

  // Started by hand in a folder of its own, it stays there; an option still names COM1.
  out = RunShell(t.path(), env + TILTDESK_PATH + " --com1 /tmp/x --verbose list 1");
  EXPECT_NE(out.find("COM1: /tmp/x (--com1)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("COM2: " + pts + " (usb-Test_Adapter_42-if00-port0)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("install folder: " + t.path() + "\n"), std::string::npos) << out;
  close(master);
}

// The images a package unpacks into its game folder are removed when the window unloads; the
// commands leave none behind either, unless another copy of the program runs and may be using them.
TEST(CommandLine, EveryCommandEndsWithTheWindowsCleanUp) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::string command;
    bool anotherCopy;
  } cases[] = {
      {"list", "list 50070", false},
      {"scan", "scan media --game 50070", false},
      {"a command that fails", "scan no-such-folder", false},
      {"another copy running", "list 50070", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    fs::create_directories(t.path() + "/run");
    fs::create_directories(t.path() + "/media");
    const std::string image = t.path() + "/50070/ZELKOVA_50070_GAME.ROM";
    const std::string kept = t.path() + "/50120/ZELKOVA_50120_GAME.ROM";  // not a game folder
    fs::create_directories(t.path() + "/50070");
    fs::create_directories(t.path() + "/50120");
    for (const std::string& file : {image, kept}) {
      FILE* f = std::fopen(file.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    int lock = -1;
    if (c.anotherCopy) {
      const std::string lockPath = t.path() + "/run/tiltdesk-" + std::to_string(getuid()) + ".lock";
      lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(lock, 0);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    std::string out = RunShell(
        t.path(), "env HOME=" + t.path() + "/home XDG_RUNTIME_DIR=" + t.path() +
                      "/run TILTDESK_COM1=/nonexistent/com1 " + "TILTDESK_COM2=/nonexistent/com2 " +
                      TILTDESK_PATH + " " + c.command);
    EXPECT_EQ(fs::exists(image), c.anotherCopy) << out;
    EXPECT_TRUE(fs::exists(kept)) << out;
    if (lock >= 0) close(lock);
  }
}

}  // namespace
}  // namespace tiltdesk
