// The speed and port options behind the window: which ports open, the speed and port kept in the
// settings file, and why no port could be had.
#pragma once

#include <string>

#include "app/ini_file.h"
#include "link/comm_port_control.h"
#include "serial_port.h"

namespace tiltdesk {

extern const char kIniSection[];   // "MRVOLTUM"
extern const char kIniFileName[];  // "MRVOLTUM.INI"

// "T" or "F" per port, COM1 first: which ports open (each is closed again at once).
std::string ProbeCommPorts(CommPortControl& port);

// Why the ports did not open, COM1 first, each cause once; empty when none says.
std::string WhyNoPort(const SerialPort& serial);

// The speed option the settings file names; the first when it names none, or nothing readable.
int StoredSpeedOption(const IniFile& ini);

// The port the settings file names, COM1 when that is not one of portCount ports.
int StoredPort(const IniFile& ini, size_t portCount);

void StoreSpeed(IniFile& ini, int speed);
void StorePort(IniFile& ini, int port);

}  // namespace tiltdesk
