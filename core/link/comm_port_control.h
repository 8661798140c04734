// The serial control of the main window: a port number and settings that are applied when the
// port is opened, over the platform's serial port.
#pragma once

#include <string>

#include "serial_port.h"

namespace tiltdesk {

class CommPortControl {
 public:
  explicit CommPortControl(SerialPort& device) : device_(device) {}

  int CommPort = 1;
  std::string Settings = "9600,N,8,1";
  int RThreshold = 0;
  int Handshaking = 0;

  bool PortOpen() const { return device_.IsOpen(); }
  // Opening applies CommPort and Settings; false (with the reason) when the port cannot be had.
  bool SetPortOpen(bool open, Error* err = nullptr) {
    if (!open) {
      device_.Close();
      return true;
    }
    if (device_.IsOpen()) return true;
    return device_.Open(CommPort, Settings, err);
  }
  int InBufferCount() { return device_.IsOpen() ? device_.BytesWaiting() : 0; }
  std::string Input() { return device_.IsOpen() ? device_.ReadAll() : std::string(); }
  bool Output(const std::string& text) { return device_.IsOpen() && device_.Write(text); }
  // True when the open line went away under the program (the device was pulled out, the other
  // end closed).
  bool LineLost() { return device_.IsOpen() && device_.LineLost(); }
  // Waits up to timeoutMs for received characters (or a line that went away); not a property of
  // the control, but what a driver loop needs to wait without spinning.
  bool WaitReadable(int timeoutMs) { return device_.IsOpen() && device_.WaitReadable(timeoutMs); }

 private:
  SerialPort& device_;
};

}  // namespace tiltdesk
