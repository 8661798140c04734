// The Wine prefix that runs the Windows packages and the Windows flash tool: a private one in the
// program's data folder, so the user's own prefix (its drives, ports and installed programs) is
// neither used nor changed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tiltdesk {

// $XDG_DATA_HOME/tiltdesk, else ~/.local/share/tiltdesk.
std::string ProgramDataFolder();

// The text of a prefix's system.reg with COM<port> of Wine's port key set to device; nullopt when
// it says so already.
std::optional<std::string> RegistryWithPort(const std::string& text, int port,
                                            const std::string& device);

class WinePrefix {
 public:
  explicit WinePrefix(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // True once Prepare has completed for this folder.
  bool Ready() const;
  // Creates the prefix (this takes a while, with whileWaiting called all along); false with the
  // reason in *problem.
  bool Prepare(const std::string& wine, const std::function<void()>& whileWaiting,
               std::string* problem);
  // Makes COM<port> of the Windows programs that run next the given device: in the registry,
  // which Wine's device manager reads at its start (it would otherwise give the port a serial
  // device it finds itself), and as the dosdevices link for a Wine already running.
  bool MapPort(int port, const std::string& device, std::string* problem);
  // The environment of a Wine run in this prefix: the prefix, no debugging noise in the output,
  // no offer to install the .NET and browser engines, and none of this program's own port
  // variables (the Windows program must reach its port as COMn, through the prefix).
  std::map<std::string, std::optional<std::string>> Environment() const;

 private:
  std::string folder_;
};

}  // namespace tiltdesk
