// The machine's own services the main form runs on, made the same way by every front end: the
// system, the serial ports the options map and the file system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app_options.h"
#include "file_system.h"
#include "serial_port.h"
#include "system_services.h"

namespace tiltdesk {

class MachineServices {
 public:
  explicit MachineServices(const AppOptions& options);
  ~MachineServices();
  MachineServices(const MachineServices&) = delete;
  MachineServices& operator=(const MachineServices&) = delete;

  // What a form needs of the world, with `host` as its front end.
  MainFormServices For(UiHost& host);
  SerialPort& serial() { return *serial_; }
  SystemServices& system();
  // Whether start-up asked for another running copy and found one.
  bool AnotherCopyRunning() const;

 private:
  class WatchedSystemServices;

  std::vector<std::string> extraDrives_;
  std::unique_ptr<WatchedSystemServices> system_;
  std::unique_ptr<SerialPort> serial_;
  std::unique_ptr<FileSystem> fs_;
};

}  // namespace tiltdesk
