// The serial line to the machine's console: the operations the program needs of a serial port
// (open a numbered port with settings such as "9600,N,8,1" and no handshaking, close, count and
// read what waits, write).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error.h"
#include "serial_detect.h"

namespace tiltdesk {

class SerialPort {
 public:
  static constexpr size_t kMaxReadBytes = 1 << 20;

  virtual ~SerialPort() = default;
  // Opens COM<portNumber>. On failure returns false and says why in *err (when given).
  virtual bool Open(int portNumber, const std::string& settings, Error* err) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Number of received bytes waiting to be read.
  virtual int BytesWaiting() = 0;
  // Returns and removes every byte waiting (at most kMaxReadBytes in one call, so a flooding line
  // cannot hold the caller); empty when nothing waits or the line is gone.
  virtual std::string ReadAll() = 0;
  // Sends the bytes unchanged. False when the line is gone.
  virtual bool Write(const std::string& data) = 0;
  // Waits up to timeoutMs for received bytes. True when bytes wait or the line has gone (a read
  // then returns at once); false on time-out or when the port is closed.
  virtual bool WaitReadable(int timeoutMs) = 0;
  // True when the open line went away under the program: the device was unplugged or the other
  // end of the line closed. False while it works and while the port is closed.
  virtual bool LineLost() { return false; }
  // The device behind COM<portNumber>, in words for the user; empty where there is nothing to
  // tell.
  virtual std::string DeviceText(int /*portNumber*/) const { return {}; }
  // Why the last opening of COM<portNumber> failed, with the fix where one is known; empty after
  // a successful opening or where there is nothing to tell. A missing device has notFound set.
  virtual Error LastOpenError(int /*portNumber*/) const { return {}; }
};

// Which device stands for COM1, COM2, ... A device named by the environment variables
// TILTDESK_COM1 .. TILTDESK_COM4 or the options --com1 .. --com4 wins; the ports no one named take
// the devices found on the machine (see serial_detect.h) when the entry point looked for them,
// else the system's default name (/dev/ttyS(n-1), COMn).
class SerialPortPaths {
 public:
  // What the environment maps. Read once, by the program's entry point and by the outside
  // programs that must agree with it on what COMn means.
  static SerialPortPaths FromEnvironment();
  // Names the device of a port; `origin` says who named it ("--com1"), for the description.
  void Set(int portNumber, const std::string& path, const std::string& origin = "");
  // Gives COM1 and COM2, where no one named their device, the devices found, in order, skipping
  // those already named for a port. A port left over then has no device.
  void UseDetected(const std::vector<SerialDevice>& devices);
  // The device of a port; empty when it has none.
  std::string PathOf(int portNumber) const;
  // The device of a port and where it came from, in words ("/dev/ttyUSB0 (--com1)").
  std::string Describe(int portNumber) const;
  // Every port with a device named or found.
  std::map<int, std::string> Mapped() const;

 private:
  struct Entry {
    std::string path;
    std::string note;  // who named it, or what the device found is
  };
  std::map<int, Entry> ports_;
  bool detected_ = false;
};

std::unique_ptr<SerialPort> MakeRealSerialPort(const SerialPortPaths& paths);

}  // namespace tiltdesk
