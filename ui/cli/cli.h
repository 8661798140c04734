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

// Options of the commands that talk to the machine.
struct LinkOptions {
  int tickMs = 500;      // how long a tick of 500 ms lasts; shorter for scripted runs
  long maxTicks = 1200;  // safety bound on each dialogue (10 minutes at the normal pace)
  int port = 0;          // 0: the port of the settings file
  bool stats = false;
};
// Takes the link options out of args; the words it does not know are left in *rest (when given)
// or are an error.
bool ParseLinkOptions(const std::vector<std::string>& args, LinkOptions* options,
                      std::vector<std::string>* rest = nullptr);
// The start-up of the window, then the port the command line asked for. False when the program
// cannot go on.
bool StartUp(CliContext& context, const LinkOptions& options);
// Runs the dialogue in real time until it ends: the number of ticks, or -1 when the safety bound
// ran out first.
long RunTimer(CliContext& context, const LinkOptions& options);

// Prints the status-log lines that appeared or changed since the last call.
void PrintNewStatusLines(CliContext& context);

// The commands. Each returns the exit status: 0 for success.
int RunConnect(CliContext& context);
int RunDisable(CliContext& context);
int RunScan(CliContext& context);
int RunList(CliContext& context);
int RunUpdate(CliContext& context);

}  // namespace tiltdesk
