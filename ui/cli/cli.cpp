#include "cli.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine_services.h"

namespace tiltdesk {
namespace {

const char kUsage[] =
    "usage: tiltdesk [--com1 PATH] [--com2 PATH] [--verbose] [COMMAND [OPTIONS]]\n"
    "  (no command)              open the window\n"
    "  connect                   identify the game on the chosen port; exit status 0 when one\n"
    "                            was identified (options: --port 1|2, --tick-ms N,\n"
    "                            --max-ticks N, --stats)\n"
    "  disable                   send the update-disable command after its question\n"
    "                            (--ok answers it; options: --port 1|2, --tick-ms N)\n"
    "  scan FOLDER [--game N]    copy the update packages found below FOLDER into the current\n"
    "                            folder, then list those offered for game N\n"
    "  list GAME                 list the updates in the current folder offered for GAME\n"
    "  update --version V|--entry N [--parts both|game|sound]\n"
    "                            connect, flash the chosen package and wait for the machine to\n"
    "                            come back; exit status 0 only when it reports that version\n"
    "                            (and the link options of connect)\n"
    "  help, --help              this text\n"
    "Questions are answered by --ok, --cancel, --yes or --no, in the order they are asked;\n"
    "unanswered questions get Cancel or No. COM1 and COM2 are the first two serial devices\n"
    "found (USB adapters by their /dev/serial/by-id names, then /dev/ttyUSB*, /dev/ttyACM*, then\n"
    "/dev/ttyS0 and /dev/ttyS1 where a UART is behind them) unless --comN PATH or the environment\n"
    "variable TILTDESK_COMn names the device; --verbose prints which device each port means.\n"
    "Started in the home folder or a folder it may not write, the program works in\n"
    "$XDG_DATA_HOME/tiltdesk (~/.local/share/tiltdesk); elsewhere in the folder it starts in.\n";

// Where COM1 and COM2 lead and the folder the program works in, for --verbose.
void PrintSetUp(const AppOptions& options, const SerialPort& serial) {
  for (int n = 1; n <= 2; ++n) std::fprintf(stderr, "COM%d: %s\n", n, serial.DeviceText(n).c_str());
  std::error_code failed;
  const std::filesystem::path cwd = std::filesystem::current_path(failed);
  if (!failed) std::fprintf(stderr, "install folder: %s\n", cwd.string().c_str());
  if (!options.deviceRoot.empty())
    std::fprintf(stderr, "devices looked for below %s\n", options.deviceRoot.c_str());
}

// A port that could not be opened for a reason the user can act on is told on the terminal even
// where the program went on with the other port; a cause that a message already showed is not
// repeated.
void PrintPortTrouble(const Session& session, const SerialPort& serial) {
  for (int n = 1; n <= 2; ++n) {
    Error error = serial.LastOpenError(n);
    if (error.text.empty() || error.notFound) continue;
    if (session.TroubleCount() > 0 &&
        session.LastTrouble().text.find(error.text) != std::string::npos)
      continue;
    std::fprintf(stderr, "tiltdesk: COM%d: %s\n", n, error.text.c_str());
  }
}

// The window removes the images extracted from packages when it unloads; every command ends the
// same way. Another copy of the program may be flashing from those images right now, so only the
// copy that holds the single-instance lock (taken here by the commands that did not start the
// window) cleans up.
void CloseLikeTheWindow(MainForm& form, const MainModule& m, SystemServices& system) {
  if (system.PreviousInstanceRunning()) return;
  if (m.InstallDir.empty()) form.LoadProgramState();
  form.Form_Unload();
}

}  // namespace

void PrintNewStatusLines(CliContext& context) {
  std::vector<std::string>& printed = context.printedStatus;
  std::vector<std::string> lines = context.session.StatusLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < printed.size() && printed[i] == lines[i]) continue;
    std::fprintf(context.out, "%s\n", lines[i].c_str());
  }
  printed = std::move(lines);
  std::fflush(context.out);
}

int RunCommandLine(const AppOptions& options) {
  if (!options.error.empty()) {
    for (const std::string& e : options.error) std::fprintf(stderr, "tiltdesk: %s\n", e.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  ConsoleHost host(options.answers);
  MainModule m;
  MachineServices services(options);
  MainForm form(m, services.For(host));
  Session session(form);
  CliContext context{session, host, options, stdout, {}};
  if (options.verbose) PrintSetUp(options, services.serial());
  int status = 2;
  if (options.command == "connect") {
    status = RunConnect(context);
  } else if (options.command == "disable") {
    status = RunDisable(context);
  } else if (options.command == "scan") {
    status = RunScan(context);
  } else if (options.command == "list") {
    status = RunList(context);
  } else if (options.command == "update") {
    status = RunUpdate(context);
  } else {
    std::fprintf(stderr, "tiltdesk: unknown command \"%s\"\n", options.command.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  PrintPortTrouble(session, services.serial());
  CloseLikeTheWindow(form, m, services.system());
  return status;
}

}  // namespace tiltdesk
