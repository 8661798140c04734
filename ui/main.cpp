#include <cstdio>
#include <string>

#include "app_options.h"
#include "cli/cli.h"
#include "console.h"
#include "window.h"

int main(int argc, char** argv) {
  tiltdesk::AppOptions options = tiltdesk::ParseAppOptions(argc, argv);
  if (!options.command.empty() || !options.error.empty()) tiltdesk::UseParentConsole();
  tiltdesk::DetectPorts(&options);
  tiltdesk::ExportPortMapping(options.ports);
  // The core works in the folder it starts in; one started from a menu starts in the home folder
  // or one it may not write, and gets the user's data folder instead.
  if (options.command != "help" && options.error.empty()) {
    std::string problem;
    tiltdesk::EnterInstallFolder(&problem);
    if (!problem.empty())
      std::fprintf(stderr, "tiltdesk: cannot use the data folder %s\n", problem.c_str());
  }
  if (!options.command.empty() || !options.error.empty()) return tiltdesk::RunCommandLine(options);
  return tiltdesk::RunWindow(argc, argv, options);
}
