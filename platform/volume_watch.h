// Tells a window's event loop when volumes are mounted or unmounted, so the drive list can follow
// a stick that is plugged in after the program started.
#pragma once

#include <memory>

namespace tiltdesk {

class VolumeWatch {
 public:
  virtual ~VolumeWatch() = default;
  // A descriptor that shows an exceptional condition (poll's POLLPRI) once the mounted volumes
  // changed; -1 where the system offers none (the front end then listens to its own device
  // notifications).
  virtual int Descriptor() const = 0;
  // Takes note of the change, so the descriptor waits for the next one.
  virtual void Acknowledge() = 0;
};

std::unique_ptr<VolumeWatch> MakeVolumeWatch();

}  // namespace tiltdesk
