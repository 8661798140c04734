/*
 * Builds the system, serial-port and file-system services once from the options and hands
 * references to them to each form as MainFormServices. The system services are wrapped so that the
 * answer to the another-copy question is kept for AnotherCopyRunning.
 */
#include "machine_services.h"

#include "locale_info.h"

namespace tiltdesk {

// The system's services, remembering whether start-up found another copy running.
class MachineServices::WatchedSystemServices : public SystemServices {
 public:
  explicit WatchedSystemServices(std::unique_ptr<SystemServices> real) : real_(std::move(real)) {}
  bool PreviousInstanceRunning() override {
    // AnotherCopyRunning reads false until this has been called once.
    anotherCopy = real_->PreviousInstanceRunning();
    return anotherCopy;
  }
  std::string CurrentDirectory() override { return real_->CurrentDirectory(); }
  bool ChangeDirectory(const std::string& dir) override { return real_->ChangeDirectory(dir); }
  std::string WindowsDirectory() override { return real_->WindowsDirectory(); }

  bool anotherCopy = false;

 private:
  std::unique_ptr<SystemServices> real_;
};

MachineServices::MachineServices(const AppOptions& options)
    : extraDrives_(options.extraDrives),
      system_(std::make_unique<WatchedSystemServices>(MakeRealSystemServices())),
      serial_(MakeRealSerialPort(options.ports)),
      fs_(MakeRealFileSystem()) {}

MachineServices::~MachineServices() = default;

MainFormServices MachineServices::For(UiHost& host) {
  // Holds references into objects this class owns, so the result must not outlive it.
  return MainFormServices{host, *system_, *serial_, *fs_, UserLocale(), extraDrives_};
}

SystemServices& MachineServices::system() {
  return *system_;
}

bool MachineServices::AnotherCopyRunning() const {
  return system_->anotherCopy;
}

}  // namespace tiltdesk
