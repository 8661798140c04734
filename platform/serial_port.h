// The serial line to the machine's console: the operations the program needs of a serial port
// (open a numbered port with settings such as "9600,N,8,1" and no handshaking, close, count and
// read what waits, write).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "error.h"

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
};

// Which device stands for COM1, COM2, ... Defaults: COMn is /dev/ttyS(n-1); the environment
// variables TILTDESK_COM1 .. TILTDESK_COM4 and the command-line options --com1 .. --com4 override.
class SerialPortPaths {
 public:
  // The defaults plus what the environment maps. Read once, by the program's entry point and by
  // the outside programs that must agree with it on what COMn means.
  static SerialPortPaths FromEnvironment();
  void Set(int portNumber, const std::string& path) { paths_[portNumber] = path; }
  std::string PathOf(int portNumber) const;
  // The ports given a device by the environment or an option.
  const std::map<int, std::string>& Mapped() const { return paths_; }

 private:
  std::map<int, std::string> paths_;
};

std::unique_ptr<SerialPort> MakeRealSerialPort(const SerialPortPaths& paths);

}  // namespace tiltdesk
