// The command-line mode: the same core as the window, driven from a terminal or a script through
// the program's command interface.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/session.h"
#include "app_options.h"
#include "console_host.h"

namespace tiltdesk {

struct CliContext {
  Session& session;
  ConsoleHost& host;
  const AppOptions& options;
  FILE* out;
  std::vector<std::string> printedStatus;  // the status-log lines printed so far
};

// Runs options.command and returns the process's exit status.
int RunCommandLine(const AppOptions& options);

// Prints the status-log lines that appeared or changed since the last call.
void PrintNewStatusLines(CliContext& context);

// The commands. Each returns the exit status: 0 for success.
int RunConnect(CliContext& context);
int RunDisable(CliContext& context);
int RunScan(CliContext& context);
int RunList(CliContext& context);

}  // namespace tiltdesk
