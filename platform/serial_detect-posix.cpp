#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "serial_detect.h"

namespace tiltdesk {
namespace {

class RealDeviceTree : public DeviceTree {
 public:
  explicit RealDeviceTree(std::string root) : root_(std::move(root)) {}

  std::vector<std::string> List(const std::string& dir) const override {
    std::vector<std::string> names;
    DIR* d = opendir((root_ + dir).c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
  }

  std::string Resolve(const std::string& path) const override {
    char buf[PATH_MAX];
    if (!realpath((root_ + path).c_str(), buf)) return "";
    struct stat st;
    if (stat(buf, &st) != 0 || !S_ISCHR(st.st_mode)) return "";
    return buf;
  }

  bool IsRealUart(const std::string& path) const override {
    // sysfs tells the port type without opening the device: opening a real port raises its
    // modem lines, which some attached hardware takes as a reset, and needs the permission that
    // a user outside the serial group lacks.
    const std::string name = path.substr(path.rfind('/') + 1);
    std::ifstream type(root_ + "/sys/class/tty/" + name + "/type");
    int value = 0;
    if (type >> value) return value != PORT_UNKNOWN;
    int fd = open((root_ + path).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return real;
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<DeviceTree> MakeRealDeviceTree(const std::string& root) {
  return std::make_unique<RealDeviceTree>(root);
}

}  // namespace tiltdesk
