#include "volume_watch.h"

namespace tiltdesk {
namespace {

// Windows tells windows of new drives with WM_DEVICECHANGE; there is no descriptor to watch.
class NoVolumeWatch : public VolumeWatch {
 public:
  int Descriptor() const override { return -1; }
  void Acknowledge() override {}
};

}  // namespace

std::unique_ptr<VolumeWatch> MakeVolumeWatch() {
  return std::make_unique<NoVolumeWatch>();
}

}  // namespace tiltdesk
