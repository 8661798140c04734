#include <fcntl.h>
#include <unistd.h>

#include "volume_watch.h"

namespace tiltdesk {
namespace {

// The kernel marks its mount table with POLLPRI when it changes; reading it through again
// re-arms the mark.
class MountTableWatch : public VolumeWatch {
 public:
  MountTableWatch() : fd_(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) Acknowledge();
  }
  ~MountTableWatch() override {
    if (fd_ >= 0) close(fd_);
  }
  int Descriptor() const override { return fd_; }
  void Acknowledge() override {
    if (fd_ < 0 || lseek(fd_, 0, SEEK_SET) != 0) return;
    char buffer[4096];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<VolumeWatch> MakeVolumeWatch() {
  return std::make_unique<MountTableWatch>();
}

}  // namespace tiltdesk
