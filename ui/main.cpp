#include "app_options.h"
#include "cli/cli.h"
#include "window.h"

int main(int argc, char** argv) {
  tiltdesk::AppOptions options = tiltdesk::ParseAppOptions(argc, argv);
  tiltdesk::ExportPortMapping(options.ports);
  if (!options.command.empty() || !options.error.empty()) return tiltdesk::RunCommandLine(options);
  return tiltdesk::RunWindow(argc, argv, options);
}
