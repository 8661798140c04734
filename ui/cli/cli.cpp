#include "cli.h"

#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "locale_info.h"
#include "serial_port.h"
#include "system_services.h"

namespace tiltdesk {
namespace {

const char kUsage[] =
    "usage: tiltdesk [--com1 PATH] [--com2 PATH] [COMMAND [OPTIONS]]\n"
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
    "  help                      this text\n"
    "Questions are answered by --ok, --cancel, --yes or --no, in the order they are asked;\n"
    "unanswered questions get Cancel or No. COMn is /dev/ttyS(n-1) unless --comN PATH or the\n"
    "environment variable TILTDESK_COMn names another device.\n";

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
  std::unique_ptr<SystemServices> system = MakeRealSystemServices();
  std::unique_ptr<SerialPort> serial = MakeRealSerialPort(options.ports);
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form(m,
                MainFormServices{host, *system, *serial, *fs, UserLocale(), options.extraDrives});
  Session session(form);
  CliContext context{session, host, options, stdout, {}};
  if (options.command == "connect") return RunConnect(context);
  if (options.command == "disable") return RunDisable(context);
  if (options.command == "scan") return RunScan(context);
  if (options.command == "list") return RunList(context);
  if (options.command == "update") return RunUpdate(context);
  std::fprintf(stderr, "tiltdesk: unknown command \"%s\"\n", options.command.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace tiltdesk
