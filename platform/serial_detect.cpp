#include "serial_detect.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace tiltdesk {
namespace {

// The numbers of the names `prefix` followed by digits only, in numeric order.
std::vector<unsigned long> NumberedNames(const std::vector<std::string>& names,
                                         const std::string& prefix) {
  std::vector<unsigned long> numbers;
  for (const std::string& name : names) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
        name.compare(0, prefix.size(), prefix) != 0)
      continue;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
      continue;
    numbers.push_back(std::stoul(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

std::vector<SerialDevice> DetectSerialDevices(const DeviceTree& tree) {
  std::vector<SerialDevice> found;
  std::set<std::string> seen;
  auto add = [&](const std::string& path, std::string label) {
    std::string device = tree.Resolve(path);
    if (device.empty() || !seen.insert(device).second) return;
    found.push_back(SerialDevice{std::move(device), std::move(label)});
  };

  // udev names each USB adapter after its maker, model and serial number: the same adapter gets
  // the same place in the order whatever socket it is in.
  std::vector<std::string> byId = tree.List("/dev/serial/by-id");
  std::sort(byId.begin(), byId.end());
  for (const std::string& name : byId) add("/dev/serial/by-id/" + name, name);

  const std::vector<std::string> dev = tree.List("/dev");
  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (unsigned long n : NumberedNames(dev, prefix))
      add("/dev/" + std::string(prefix) + std::to_string(n), "USB serial adapter");
  }
  // Most PCs have device nodes for built-in ports with nothing behind them; opening one succeeds
  // and then the line stays silent, so only a port the kernel found a UART for counts.
  for (const char* name : {"ttyS0", "ttyS1"}) {
    if (std::find(dev.begin(), dev.end(), name) == dev.end()) continue;
    const std::string path = "/dev/" + std::string(name);
    if (tree.IsRealUart(path)) add(path, "built-in serial port");
  }
  return found;
}

}  // namespace tiltdesk
