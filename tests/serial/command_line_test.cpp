// The program as started: the ports found below a test root, --verbose saying which device each
// port means, and the data folder taken when started in the home folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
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

  const std::string env =
      "env -u XDG_DATA_HOME HOME=" + t.path() + "/home TILTDESK_DEV_ROOT=" + t.path() + "/root ";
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

}  // namespace
}  // namespace tiltdesk
