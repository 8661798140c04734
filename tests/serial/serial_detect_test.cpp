// Which devices become COM1 and COM2: the order of the search over a stand-in tree, the same
// search over a folder of real links to pseudo-terminals, and what the options still override.
#include "serial_detect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "pseudo_terminal.h"
#include "serial_port.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// A device tree held in maps: folder contents, where each path leads, which ports have a UART.
struct FakeTree : DeviceTree {
  // Maps a folder path to its entries as bare names. List returns an empty list for a folder
  // missing from the map.
  std::map<std::string, std::vector<std::string>> dirs;
  std::map<std::string, std::string> links;  // path -> device; a path not here is itself
  std::set<std::string> missing;             // paths that lead nowhere
  // Full device paths, such as "/dev/ttyS1", for which IsRealUart reports true.
  std::set<std::string> uarts;

  std::vector<std::string> List(const std::string& dir) const override {
    auto it = dirs.find(dir);
    return it == dirs.end() ? std::vector<std::string>() : it->second;
  }
  // The missing set is checked before links, so a path in both resolves to empty. An empty result
  // is how a dangling link looks to the search.
  std::string Resolve(const std::string& path) const override {
    if (missing.count(path)) return "";
    auto it = links.find(path);
    return it == links.end() ? path : it->second;
  }
  bool IsRealUart(const std::string& path) const override { return uarts.count(path) != 0; }
};

// Joins paths with single spaces, so an empty list gives "" and each case compares the whole order
// in one string.
std::string Paths(const std::vector<SerialDevice>& devices) {
  std::string out;
  for (const SerialDevice& d : devices) out += (out.empty() ? "" : " ") + d.path;
  return out;
}

// By-id links, sorted by name, come first, then ttyUSB by numeric suffix (2 before 10), then
// ttyACM, then ttyS only with a UART. Names with no number ("ttyUSB", "ttyUSBx") and tty0 never
// appear.
TEST(SerialDetect, OrdersAdaptersByStableNameThenNumberThenRealUarts) {
  const std::string ftdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  const std::string prolific = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";
  struct Case {
    const char* what;
    std::vector<std::string> byId;
    std::map<std::string, std::string> links;
    std::vector<std::string> dev;
    std::set<std::string> uarts;
    std::set<std::string> missing;
    const char* expected;
  } cases[] = {
      {"nothing at all", {}, {}, {"tty0", "ttyS0", "ttyS1"}, {}, {}, ""},
      {"by-id in name order, not in device order",
       {prolific, ftdi},
       {{"/dev/serial/by-id/" + ftdi, "/dev/ttyUSB1"},
        {"/dev/serial/by-id/" + prolific, "/dev/ttyUSB0"}},
       {"ttyUSB0", "ttyUSB1"},
       {},
       {},
       "/dev/ttyUSB1 /dev/ttyUSB0"},
      {"ttyUSB by number (2 before 10), then ttyACM",
       {},
       {},
       {"ttyACM0", "ttyUSB10", "ttyUSB2", "ttyUSBx", "ttyUSB", "ttyS0"},
       {},
       {},
       "/dev/ttyUSB2 /dev/ttyUSB10 /dev/ttyACM0"},
      {"a by-id adapter is not listed again under its kernel name",
       {ftdi},
       {{"/dev/serial/by-id/" + ftdi, "/dev/ttyACM0"}},
       {"ttyACM0", "ttyUSB0"},
       {},
       {},
       "/dev/ttyACM0 /dev/ttyUSB0"},
      {"built-in ports only with a UART behind them",
       {},
       {},
       {"ttyS0", "ttyS1", "ttyS2"},
       {"/dev/ttyS1", "/dev/ttyS2"},
       {},
       "/dev/ttyS1"},
      {"adapters before built-in ports",
       {},
       {},
       {"ttyS0", "ttyACM3"},
       {"/dev/ttyS0"},
       {},
       "/dev/ttyACM3 /dev/ttyS0"},
      {"a dangling by-id link is skipped",
       {ftdi},
       {},
       {"ttyUSB0"},
       {},
       {"/dev/serial/by-id/" + ftdi},
       "/dev/ttyUSB0"},
  };
  for (const Case& c : cases) {
    FakeTree tree;
    // The by-id folder exists only when a case lists entries, so a search without that folder must
    // still go on to /dev.
    if (!c.byId.empty()) tree.dirs["/dev/serial/by-id"] = c.byId;
    // Entries under /dev are bare names, while the expected paths and the uarts set are full
    // paths, so the search joins them with "/dev/".
    tree.dirs["/dev"] = c.dev;
    tree.links = c.links;
    tree.uarts = c.uarts;
    tree.missing = c.missing;
    EXPECT_EQ(Paths(DetectSerialDevices(tree)), c.expected) << c.what;
  }
}

using Pty = PseudoTerminal;

TEST(SerialDetect, FindsLinksToRealDevicesBelowATestRoot) {
  namespace fs = std::filesystem;
  TempDir root;
  Pty adapterA, adapterB, acm, builtIn;
  fs::create_directories(root.path() + "/dev/serial/by-id");
  fs::create_symlink(adapterB.path, root.path() + "/dev/serial/by-id/usb-B_serial-if00");
  fs::create_symlink(adapterA.path, root.path() + "/dev/serial/by-id/usb-A_serial-if00");
  // ttyUSB0 resolves to the same terminal as by-id B, so it must not be listed twice. ttyUSB1 is a
  // regular file and the gone link dangles, so neither appears.
  fs::create_symlink(adapterB.path, root.path() + "/dev/ttyUSB0");  // the same adapter as B
  fs::create_symlink(acm.path, root.path() + "/dev/ttyACM0");
  root.Write("dev/ttyUSB1", "");  // a plain file is no device
  fs::create_symlink("/nonexistent/pts/99", root.path() + "/dev/serial/by-id/usb-gone-if00");
  // ttyS0 with no UART (sysfs says type 0), ttyS1 with a 16550A (type 4).
  fs::create_symlink(builtIn.path, root.path() + "/dev/ttyS0");
  // ttyS0 and ttyS1 lead to one terminal, so only the sysfs type decides. Type 4 keeps ttyS1 and
  // type 0 drops ttyS0, which is why builtIn.path appears once.
  fs::create_symlink(builtIn.path, root.path() + "/dev/ttyS1");
  fs::create_directories(root.path() + "/sys/class/tty/ttyS0");
  fs::create_directories(root.path() + "/sys/class/tty/ttyS1");
  root.Write("sys/class/tty/ttyS0/type", "0\n");
  root.Write("sys/class/tty/ttyS1/type", "4\n");

  std::vector<SerialDevice> found = DetectSerialDevices(*MakeRealDeviceTree(root.path()));
  // The results are resolved targets, not link names. A comes before B by by-id name even though B
  // was linked first, then the ACM, then the built-in port.
  ASSERT_EQ(Paths(found),
            adapterA.path + " " + adapterB.path + " " + acm.path + " " + builtIn.path);
  // A by-id device is labelled with its link name, and kernel-named devices get a generic label
  // for their kind.
  EXPECT_EQ(found[0].label, "usb-A_serial-if00");
  EXPECT_EQ(found[2].label, "USB serial adapter");
  EXPECT_EQ(found[3].label, "built-in serial port");

  // Without sysfs the kernel is asked through the device; a pseudo-terminal is no UART.
  fs::remove_all(root.path() + "/sys");
  // With /sys removed, the UART question goes to the device itself. A pseudo-terminal answers no,
  // so the built-in port drops out.
  EXPECT_EQ(Paths(DetectSerialDevices(*MakeRealDeviceTree(root.path()))),
            adapterA.path + " " + adapterB.path + " " + acm.path);

  // What was found opens as COM1.
  SerialPortPaths paths;
  // found still holds the first search, so COM1 becomes adapter A's terminal, which opens with
  // ordinary line settings.
  paths.UseDetected(found);
  auto port = MakeRealSerialPort(paths);
  Error error;
  EXPECT_TRUE(port->Open(1, "9600,N,8,1", &error)) << error.text;
}

// Describe gives "path (source)". The source is the name passed to Set or the device's label; a
// COM with no device gives "no serial device found".
TEST(SerialPortPaths, NamedPortsWinAndTheRestTakeTheDevicesFound) {
  const std::vector<SerialDevice> found = {{"/dev/ttyUSB0", "usb-A-if00"},
                                           {"/dev/ttyACM0", "USB serial adapter"},
                                           {"/dev/ttyS0", "built-in serial port"}};
  struct Case {
    const char* what;
    std::map<int, std::string> named;
    std::vector<SerialDevice> detected;
    bool detect;
    const char* com1;
    const char* com2;
  } cases[] = {
      {"no search: the system's names", {}, {}, false, "/dev/ttyS0", "/dev/ttyS1"},
      {"the first two found",
       {},
       found,
       true,
       "/dev/ttyUSB0 (usb-A-if00)",
       "/dev/ttyACM0 (USB serial adapter)"},
      {"nothing found", {}, {}, true, "no serial device found", "no serial device found"},
      {"one found",
       {},
       {found[2]},
       true,
       "/dev/ttyS0 (built-in serial port)",
       "no serial device found"},
      {"COM1 named: COM2 takes the first found",
       {{1, "/tmp/com1"}},
       found,
       true,
       "/tmp/com1 (--com1)",
       "/dev/ttyUSB0 (usb-A-if00)"},
      {"COM2 named: COM1 takes the first found",
       {{2, "/tmp/com2"}},
       found,
       true,
       "/dev/ttyUSB0 (usb-A-if00)",
       "/tmp/com2 (--com2)"},
      {"a device named for COM1 is not also COM2",
       {{1, "/dev/ttyUSB0"}},
       found,
       true,
       "/dev/ttyUSB0 (--com1)",
       "/dev/ttyACM0 (USB serial adapter)"},
      {"both named", {{1, "/a"}, {2, "/b"}}, found, true, "/a (--com1)", "/b (--com2)"},
  };
  for (const Case& c : cases) {
    SerialPortPaths paths;
    // Set's third argument is the source text that Describe shows in brackets.
    for (const auto& [n, path] : c.named) paths.Set(n, path, "--com" + std::to_string(n));
    // Without UseDetected, Describe falls back to the system names /dev/ttyS0 and /dev/ttyS1, as
    // the "no search" case shows.
    if (c.detect) paths.UseDetected(c.detected);
    EXPECT_EQ(paths.Describe(1), c.com1) << c.what;
    EXPECT_EQ(paths.Describe(2), c.com2) << c.what;
    // COM3 and COM4 are never given a device found.
    if (c.detect) {
      // Detected devices fill only COM1 and COM2, so COM3 gets an empty path even when a third
      // device was found.
      EXPECT_EQ(paths.PathOf(3), "") << c.what;
    }
  }
}

TEST(SerialPortPaths, TheEnvironmentNamesPortsAndEveryMappingIsHandedOn) {
  // The variable is read at the FromEnvironment call, so unsetting it right after keeps the
  // mapping. Its name becomes the source that Describe shows.
  setenv("TILTDESK_COM2", "/dev/ttyACM7", 1);
  SerialPortPaths paths = SerialPortPaths::FromEnvironment();
  unsetenv("TILTDESK_COM2");
  paths.UseDetected({{"/dev/ttyUSB3", "usb-X"}});
  EXPECT_EQ(paths.Describe(2), "/dev/ttyACM7 (TILTDESK_COM2)");
  EXPECT_EQ(paths.Describe(1), "/dev/ttyUSB3 (usb-X)");
  // A program started by this one must see the same COM1 as this one, found or named.
  std::map<int, std::string> expected = {{1, "/dev/ttyUSB3"}, {2, "/dev/ttyACM7"}};
  // Mapped pairs each COM number with its final path, whether detected (COM1) or named (COM2).
  // Numbers with no path are left out.
  EXPECT_EQ(paths.Mapped(), expected);
}

}  // namespace
}  // namespace tiltdesk
