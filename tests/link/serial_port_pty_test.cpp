// The serial layer on a real pseudo-terminal: settings, both directions, a port another program
// holds, and a line that goes away.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "pseudo_terminal.h"
#include "serial_port.h"

namespace tiltdesk {
namespace {

// A pseudo-terminal pair whose slave stands for COM1.
struct Pty : PseudoTerminal {
  Pty() : slavePath(path) { paths.Set(1, slavePath); }
  // Reads from the master side until `count` bytes came or two seconds passed.
  std::string ReadMaster(size_t count) {
    std::string out;
    while (out.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // Reads through the port until `count` bytes came or two seconds of waiting passed.
  static std::string ReadPort(SerialPort& port, size_t count) {
    std::string out;
    while (out.size() < count && port.WaitReadable(2000)) {
      std::string part = port.ReadAll();
      if (part.empty()) break;
      out += part;
    }
    return out;
  }

  std::string slavePath;
  SerialPortPaths paths;
};

TEST(SerialPortPty, OpensRawAt9600AndCarriesBytesUnchanged) {
  Pty pty;
  auto port = MakeRealSerialPort(pty.paths);
  Error error;
  ASSERT_TRUE(port->Open(1, "9600,N,8,1", &error)) << error.text;
  EXPECT_TRUE(port->IsOpen());

  termios tio;
  int probe = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(tcgetattr(probe, &tio), 0);
  close(probe);
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  EXPECT_FALSE(port->WaitReadable(0));
  EXPECT_EQ(port->BytesWaiting(), 0);
  EXPECT_EQ(port->ReadAll(), "");

  ASSERT_TRUE(port->Write("bootdata current\r"));
  EXPECT_EQ(pty.ReadMaster(17), "bootdata current\r");

  const std::string reply = "game_id:             50070\r\n\n\r% ";
  ASSERT_EQ(write(pty.master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  ASSERT_TRUE(port->WaitReadable(2000));
  EXPECT_GT(port->BytesWaiting(), 0);
  EXPECT_EQ(Pty::ReadPort(*port, reply.size()), reply);
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->WaitReadable(0));
}

TEST(SerialPortPty, RefusesBadSettingsMissingDevicesAndPortsInUse) {
  Pty pty;
  auto port = MakeRealSerialPort(pty.paths);
  Error error;
  EXPECT_FALSE(port->Open(1, "9600,N,8", &error));
  EXPECT_FALSE(error.text.empty());
  EXPECT_FALSE(port->Open(1, "12345,N,8,1", &error));
  EXPECT_FALSE(port->IsOpen());

  SerialPortPaths missing;
  missing.Set(1, "/nonexistent/tty-of-no-one");
  auto absent = MakeRealSerialPort(missing);
  EXPECT_FALSE(absent->Open(1, "9600,N,8,1", &error));

  // Another program that holds the port's lock owns it.
  int other = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  error = Error();
  EXPECT_FALSE(port->Open(1, "9600,N,8,1", &error));
  EXPECT_NE(error.text.find("in use"), std::string::npos) << error.text;
  close(other);
  EXPECT_TRUE(port->Open(1, "9600,N,8,1", &error)) << error.text;
}

TEST(SerialPortPty, ALostLineReadsNothingAtOnceAndCanBeClosed) {
  Pty pty;
  auto port = MakeRealSerialPort(pty.paths);
  ASSERT_TRUE(port->Open(1, "9600,N,8,1", nullptr));
  close(pty.master);
  pty.master = -1;
  // A hang-up wakes a waiter at once (it does not wait out the time), and reading it neither
  // blocks nor yields anything.
  EXPECT_TRUE(port->WaitReadable(10000));
  EXPECT_EQ(port->BytesWaiting(), 0);
  EXPECT_EQ(port->ReadAll(), "");
  EXPECT_FALSE(port->Write("bootdata current\r"));
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  // The device is gone with its master: opening it again fails cleanly.
  Error error;
  EXPECT_FALSE(port->Open(1, "9600,N,8,1", &error));
  EXPECT_FALSE(port->IsOpen());
}

}  // namespace
}  // namespace tiltdesk
