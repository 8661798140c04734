// Which serial devices a machine has, in the order the program offers them for COM1 and COM2:
// USB adapters under their stable names first, then the built-in ports that have a UART behind
// them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tiltdesk {

struct SerialDevice {
  std::string path;   // the device itself, links resolved
  std::string label;  // what it is, in words: its stable by-id name, or the kind of port
};

// The part of the device tree the search looks at. Paths are those of the running system
// ("/dev/ttyUSB0"); an implementation may keep them below a folder of its own.
class DeviceTree {
 public:
  virtual ~DeviceTree() = default;
  // The names in a folder, in no particular order; empty when it is missing.
  virtual std::vector<std::string> List(const std::string& dir) const = 0;
  // The character device a path leads to after every link, as a path that opens it; empty when
  // there is none.
  virtual std::string Resolve(const std::string& path) const = 0;
  // True when the kernel has a UART behind a built-in port (a port with no hardware reports its
  // type as unknown).
  virtual bool IsRealUart(const std::string& path) const = 0;
};

// Every entry of /dev/serial/by-id (by name), then /dev/ttyUSB* and /dev/ttyACM* (by number),
// then /dev/ttyS0 and /dev/ttyS1 where a UART is behind them; each device once.
std::vector<SerialDevice> DetectSerialDevices(const DeviceTree& tree);

// The system's own tree, or one kept below `root` (empty: the system's). Below a root, sysfs is
// looked for there too.
std::unique_ptr<DeviceTree> MakeRealDeviceTree(const std::string& root);

}  // namespace tiltdesk
