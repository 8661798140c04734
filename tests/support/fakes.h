// Stand-ins for the serial port and the system services, for tests that step the core.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "serial_port.h"
#include "system_services.h"

namespace tiltdesk {

class FakeSerialPort : public SerialPort {
 public:
  bool Open(int portNumber, const std::string& settings, Error* err) override {
    opens.push_back(portNumber);
    if (!available.count(portNumber)) {
      Error::Set(err, 2, "no such port");
      return false;
    }
    open_ = true;
    lost = false;
    openPort = portNumber;
    openSettings = settings;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int BytesWaiting() override { return open_ ? static_cast<int>(incoming.size()) : 0; }
  std::string ReadAll() override {
    std::string out;
    if (open_) out.swap(incoming);
    return out;
  }
  bool Write(const std::string& data) override {
    if (!open_) return false;
    written += data;
    return true;
  }

  bool WaitReadable(int) override { return open_ && !incoming.empty(); }
  bool LineLost() override { return open_ && lost; }

  std::set<int> available{1, 2};
  std::vector<int> opens;
  int openPort = 0;
  std::string openSettings;
  std::string incoming;  // what the console has sent and the program has not read yet
  std::string written;   // everything the program sent
  bool lost = false;     // the open line went away

 private:
  bool open_ = false;
};

class FakeSystemServices : public SystemServices {
 public:
  bool PreviousInstanceRunning() override { return anotherCopy; }
  std::string CurrentDirectory() override { return currentDir; }
  bool ChangeDirectory(const std::string& dir) override {
    currentDir = dir;
    return true;
  }
  std::string WindowsDirectory() override { return windowsDir; }

  bool anotherCopy = false;
  std::string currentDir = ".";
  std::string windowsDir;
};

}  // namespace tiltdesk
