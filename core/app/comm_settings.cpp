#include "app/comm_settings.h"

#include <algorithm>
#include <vector>

#include "app/main_form_layout.h"
#include "common/number_text.h"

namespace tiltdesk {

const char kIniSection[] = "MRVOLTUM";
const char kIniFileName[] = "MRVOLTUM.INI";

std::string ProbeCommPorts(CommPortControl& port) {
  std::string result = "FFFF";
  port.Settings = "9600,N,8,1";
  for (int n = 2; n >= 1; --n) {
    port.CommPort = n;
    if (port.SetPortOpen(true)) {
      result[n - 1] = 'T';
      port.SetPortOpen(false);
    }
  }
  return result;
}

std::string WhyNoPort(const SerialPort& serial) {
  // A missing device is told only when no port says more: a device that exists but is refused is
  // the one the user came for.
  std::vector<std::string> causes, missing;
  for (int n = 1; n <= 2; ++n) {
    Error error = serial.LastOpenError(n);
    if (error.text.empty()) continue;
    std::vector<std::string>& list = error.notFound ? missing : causes;
    if (std::find(list.begin(), list.end(), error.text) == list.end()) list.push_back(error.text);
  }
  std::string why;
  for (const std::string& cause : causes.empty() ? missing : causes)
    why += (why.empty() ? "" : "\n") + cause;
  return why;
}

int StoredSpeedOption(const IniFile& ini) {
  std::string text;
  int count = ini.GetString(kIniSection, "COMSPEED", "115200", 20, &text);
  if (count < 4 || !IsNumericText(text)) text = "115200";
  // A stored speed that passed the check is honoured: technicians expect their speed to persist.
  long long speed = 0;
  int chosen = 0;
  if (NumericTextToWhole(text, &speed)) {
    for (int i = 0; i < kCommSpeedCount; ++i) {
      if (speed == kCommSpeeds[i]) chosen = i;
    }
  }
  return chosen;
}

int StoredPort(const IniFile& ini, size_t portCount) {
  int port = ini.GetInt(kIniSection, "COMPORT", 1);
  if (port > static_cast<int>(portCount) || port < 1) port = 1;
  return port;
}

void StoreSpeed(IniFile& ini, int speed) {
  ini.WriteString(kIniSection, "COMSPEED", std::to_string(speed));
}

void StorePort(IniFile& ini, int port) {
  ini.WriteString(kIniSection, "COMPORT", std::to_string(port));
}

}  // namespace tiltdesk
