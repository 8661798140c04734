// Setting a port in the Wine prefix's registry file: Wine's device manager reads these values at
// its start and gives every other port a serial device it finds itself, so a value written in the
// wrong place or a neighbour's value replaced sends the flash tool to the wrong device.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wine_prefix-posix.h"

namespace tiltdesk {
namespace {

const char kHead[] = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const char kOther[] = "[Software\\\\Wine\\\\Other] 1797129333\n\"COM1\"=\"/elsewhere\"\n\n";

TEST(WineRegistry, SetsThePortInWinesPortKeyOnly) {
  const std::string ports = "[Software\\\\Wine\\\\Ports] 1797129333\n#time=1dd8aaaa0a99f0c\n";
  struct Case {
    const char* name;
    std::string before;
    int port;
    std::string device;
    std::optional<std::string> after;
  } cases[] = {
      {"fresh prefix: the value goes under the key's time line", kHead + ports + "\n" + kOther, 1,
       "/dev/pts/3", kHead + ports + "\"COM1\"=\"/dev/pts/3\"\n\n" + kOther},
      {"another device: replaced, the neighbour kept",
       kHead + ports + "\"COM1\"=\"/dev/ttyS0\"\n\"COM2\"=\"/dev/ttyS1\"\n\n" + kOther, 1,
       "/dev/ttyUSB0",
       kHead + ports + "\"COM1\"=\"/dev/ttyUSB0\"\n\"COM2\"=\"/dev/ttyS1\"\n\n" + kOther},
      {"COM10 is not COM1", kHead + ports + "\"COM10\"=\"/dev/ttyS9\"\n\n" + kOther, 1,
       "/dev/pts/3",
       kHead + ports + "\"COM1\"=\"/dev/pts/3\"\n\"COM10\"=\"/dev/ttyS9\"\n\n" + kOther},
      {"already so: nothing to write", kHead + ports + "\"COM2\"=\"/dev/pts/3\"\n\n" + kOther, 2,
       "/dev/pts/3", std::nullopt},
      {"no port key yet: added", std::string(kHead) + kOther, 1, "/dev/pts/3",
       std::string(kHead) + kOther + "\n[Software\\\\Wine\\\\Ports] 0\n\"COM1\"=\"/dev/pts/3\"\n"},
      {"backslash and quote escaped", kHead + ports + "\n", 1, "/dev/a\\b\"c",
       kHead + ports + "\"COM1\"=\"/dev/a\\\\b\\\"c\"\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryWithPort(c.before, c.port, c.device), c.after) << c.name;
  }
}

}  // namespace
}  // namespace tiltdesk
