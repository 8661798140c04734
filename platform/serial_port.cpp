/*
 * Builds the mapping from COMn to a device. FromEnvironment and Set name devices explicitly, and a
 * later Set replaces an earlier entry. UseDetected then fills COM1 and COM2 from the devices found
 * and makes PathOf stop falling back to default names. Describe and Mapped report the result.
 */
#include "serial_port.h"

#include <algorithm>
#include <cstdlib>

namespace tiltdesk {

SerialPortPaths SerialPortPaths::FromEnvironment() {
  SerialPortPaths paths;
  for (int n = 1; n <= 4; ++n) {
    std::string var = "TILTDESK_COM" + std::to_string(n);
    const char* value = std::getenv(var.c_str());
    // The variable name becomes the note, so TILTDESK_COM2=/dev/ttyUSB1 is described as
    // "/dev/ttyUSB1 (TILTDESK_COM2)".
    if (value && *value) paths.Set(n, value, var);
  }
  return paths;
}

void SerialPortPaths::Set(int portNumber, const std::string& path, const std::string& origin) {
  ports_[portNumber] = Entry{path, origin};
}

void SerialPortPaths::UseDetected(const std::vector<SerialDevice>& devices) {
  // This is set even for an empty device list, so every unnamed port then has no device.
  detected_ = true;
  auto named = [this](const std::string& path) {
    return std::any_of(ports_.begin(), ports_.end(),
                       [&](const auto& port) { return port.second.path == path; });
  };
  // One walk over the devices: each is given out at most once, and any device already named for a
  // port is skipped. For example, with COM1 named /dev/ttyUSB0 and devices [ttyUSB0, ttyUSB1],
  // COM2 gets ttyUSB1.
  auto next = devices.begin();
  for (int n = 1; n <= 2; ++n) {
    if (ports_.count(n)) continue;
    while (next != devices.end() && named(next->path)) ++next;
    if (next == devices.end()) return;
    ports_[n] = Entry{next->path, next->label};
    ++next;
  }
}

std::string SerialPortPaths::Describe(int portNumber) const {
  auto it = ports_.find(portNumber);
  if (it == ports_.end()) {
    // For a port with no entry, PathOf gives the default name, or empty after detection.
    std::string path = PathOf(portNumber);
    return path.empty() ? "no serial device found" : path;
  }
  if (it->second.note.empty()) return it->second.path;
  return it->second.path + " (" + it->second.note + ")";
}

std::map<int, std::string> SerialPortPaths::Mapped() const {
  std::map<int, std::string> mapped;
  // Only entries actually set are listed; fallback default names are left out.
  for (const auto& [number, entry] : ports_) mapped[number] = entry.path;
  return mapped;
}

}  // namespace tiltdesk
