// The Windows serial port on a real line: the test script links a COM port of the Wine prefix to
// a pseudo-terminal whose other side echoes every byte back, and names the port in
// TILTDESK_TEST_ECHO_COM. Without it only the failures are checked.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "serial_port.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Every wait for the echo is bounded by this; reaching it fails the test.
constexpr int kWatchdogMs = 5000;

int EchoPort() {
  const char* port = std::getenv("TILTDESK_TEST_ECHO_COM");
  return port ? std::atoi(port) : 0;
}

std::string ReadAtLeast(SerialPort& port, size_t count) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (port.WaitReadable(100)) got += port.ReadAll();
  }
  return got;
}

TEST(Win32SerialPort, DefaultNamesAreDeviceNamespaceComPorts) {
  SerialPortPaths paths;
  EXPECT_EQ(paths.PathOf(1), "\\\\.\\COM1");
  EXPECT_EQ(paths.PathOf(12), "\\\\.\\COM12");
  paths.Set(2, "\\\\.\\COM7");
  EXPECT_EQ(paths.PathOf(2), "\\\\.\\COM7");
}

TEST(Win32SerialPort, PortWithoutADeviceFailsWithTheSystemsCode) {
  SerialPortPaths paths;
  paths.Set(1, "\\\\.\\COM250");
  auto port = MakeRealSerialPort(paths);
  Error err;
  EXPECT_FALSE(port->Open(1, "9600,N,8,1", &err));
  EXPECT_NE(err.code, 0);
  EXPECT_NE(err.text.find("COM250"), std::string::npos) << err.text;
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->BytesWaiting(), 0);
  EXPECT_EQ(port->ReadAll(), "");
  EXPECT_FALSE(port->Write("x"));
  EXPECT_FALSE(port->WaitReadable(0));
}

// Wine does not hold a device to its sharing mode, so a file that another handle holds without
// sharing stands in for a port another program has open: the system answers both alike.
TEST(Win32SerialPort, PortHeldByAnotherProgramIsReportedInUse) {
  TempDir dir;
  dir.Write("held", "");
  HANDLE held = CreateFileA(dir.File("held").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SerialPortPaths paths;
  paths.Set(1, dir.File("held"));
  auto port = MakeRealSerialPort(paths);
  Error err;
  EXPECT_FALSE(port->Open(1, "9600,N,8,1", &err));
  EXPECT_EQ(err.code, ERROR_SHARING_VIOLATION);
  EXPECT_NE(err.text.find("in use"), std::string::npos) << err.text;
  EXPECT_FALSE(port->IsOpen());
  CloseHandle(held);
}

class Win32EchoLine : public ::testing::Test {
 protected:
  void SetUp() override {
    number_ = EchoPort();
    if (number_ == 0) GTEST_SKIP() << "no echo line (TILTDESK_TEST_ECHO_COM)";
    port_ = MakeRealSerialPort(SerialPortPaths{});
    Error err;
    ASSERT_TRUE(port_->Open(number_, "9600,N,8,1", &err)) << err.text;
  }

  int number_ = 0;
  std::unique_ptr<SerialPort> port_;
};

TEST_F(Win32EchoLine, BytesGoOutUnchangedAndComeBackCounted) {
  const std::string sent = std::string("bootdata current\r\n\x00\xff%", 21);
  ASSERT_TRUE(port_->Write(sent));
  ASSERT_TRUE(port_->WaitReadable(kWatchdogMs));
  std::string got = ReadAtLeast(*port_, sent.size());
  EXPECT_EQ(got, sent);
  EXPECT_EQ(port_->BytesWaiting(), 0);
}

TEST_F(Win32EchoLine, SilentLineTimesOutAndReadsReturnAtOnce) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port_->WaitReadable(150));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(kWatchdogMs));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_->ReadAll(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(Win32EchoLine, BadSettingsAreRefusedAndLeaveThePortClosed) {
  port_->Close();
  for (const char* settings : {"9600,N,8", "fast,N,8,1", ""}) {
    Error err;
    EXPECT_FALSE(port_->Open(number_, settings, &err)) << settings;
    EXPECT_FALSE(port_->IsOpen()) << settings;
    EXPECT_FALSE(err.text.empty()) << settings;
  }
}

}  // namespace
}  // namespace tiltdesk
