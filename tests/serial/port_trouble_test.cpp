// A port that exists but will not open says why and what to do: the permission the device lacks
// for the user, and the program that holds it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "port_holder.h"
#include "pseudo_terminal.h"
#include "serial_port.h"
#include "unprivileged.h"

namespace tiltdesk {
namespace {

using Pty = PseudoTerminal;

// Opens the device as COM1 and returns the error text and, after "|", what the port keeps as the
// last open error of COM1.
std::string OpenError(const std::string& path) {
  SerialPortPaths paths;
  paths.Set(1, path);
  auto port = MakeRealSerialPort(paths);
  Error error;
  if (port->Open(1, "9600,N,8,1", &error)) return "<opened>";
  return error.text + "|" + port->LastOpenError(1).text;
}

TEST(PortTrouble, PermissionDeniedNamesTheGroupToJoinOrSaysNoGroupMay) {
  Pty pty;
  // No one but root may open it: joining a group would not help.
  ASSERT_EQ(chmod(pty.path.c_str(), 0), 0);
  std::string text = RunUnprivileged([&] { return OpenError(pty.path); });
  struct stat st;
  ASSERT_EQ(stat(pty.path.c_str(), &st), 0);
  const group* owner = getgrgid(st.st_gid);
  std::string noGroup = pty.path + ": permission denied \u2014 the device (mode 0000, group '" +
                        (owner ? owner->gr_name : std::to_string(st.st_gid)) +
                        "') gives no group access to it: ask the administrator for a udev rule "
                        "that does";
  EXPECT_EQ(text, noGroup + "|" + noGroup);

  // The usual case: the device belongs to a serial group the user is not in. Giving it that
  // group takes root.
  if (geteuid() != 0) GTEST_SKIP() << "changing a device's group needs root";
  const group* serial = getgrnam("dialout");
  if (!serial) serial = getgrnam("tty");
  ASSERT_NE(serial, nullptr);
  const std::string groupName = serial->gr_name;
  ASSERT_EQ(chown(pty.path.c_str(), 0, serial->gr_gid), 0);
  ASSERT_EQ(chmod(pty.path.c_str(), 0660), 0);
  EXPECT_EQ(RunUnprivileged([&] { return OpenError(pty.path); }),
            pty.path + ": permission denied \u2014 add your user to the '" + groupName +
                "' group and log in again|" + pty.path +
                ": permission denied \u2014 add your user to the '" + groupName +
                "' group and log in again");
}

TEST(PortTrouble, APortInUseNamesTheProgramHoldingIt) {
  Pty pty;
  {
    Holder holder(pty.path, false);
    ASSERT_TRUE(holder.held());
    const std::string expected = pty.path + ": in use by another program (com-holder, pid " +
                                 std::to_string(holder.pid()) + ")";
    EXPECT_EQ(OpenError(pty.path), expected + "|" + expected);
  }
  // Once it is let go, the port opens and keeps no error.
  SerialPortPaths paths;
  paths.Set(1, pty.path);
  auto port = MakeRealSerialPort(paths);
  ASSERT_TRUE(port->Open(1, "9600,N,8,1", nullptr));
  EXPECT_EQ(port->LastOpenError(1).text, "");
}

TEST(PortTrouble, ATerminalInExclusiveUseIsReportedInUse) {
  Pty pty;
  // Root may open a terminal in exclusive use, so the opening is tried as another user.
  ASSERT_EQ(chmod(pty.path.c_str(), 0666), 0);
  Holder holder(pty.path, true);
  ASSERT_TRUE(holder.held());
  std::string text = RunUnprivileged([&] { return OpenError(pty.path); });
  EXPECT_EQ(text.rfind(pty.path + ": in use by another program", 0), 0u) << text;
}

TEST(PortTrouble, AMissingDeviceIsMarkedNotFound) {
  SerialPortPaths paths;
  paths.Set(1, "/nonexistent/ttyUSB9");
  paths.UseDetected({});
  auto port = MakeRealSerialPort(paths);
  Error error;
  ASSERT_FALSE(port->Open(1, "9600,N,8,1", &error));
  EXPECT_TRUE(error.notFound) << error.text;
  ASSERT_FALSE(port->Open(2, "9600,N,8,1", &error));
  EXPECT_TRUE(error.notFound);
  EXPECT_EQ(error.text.rfind("no serial device found", 0), 0u) << error.text;
  EXPECT_TRUE(port->LastOpenError(1).notFound);
}

}  // namespace
}  // namespace tiltdesk
