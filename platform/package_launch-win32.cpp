#include "package_launch.h"

namespace tiltdesk {

// Windows runs packages and the flash tool itself, without confinement.
std::unique_ptr<ProcessRunner> MakeLaunchingRunner(std::unique_ptr<ProcessRunner> inner,
                                                   LaunchNotices /*notices*/) {
  return inner;
}

}  // namespace tiltdesk
