#include <chrono>
#include <string>
#include <thread>

#include "app/number_text.h"
#include "cli.h"

namespace tiltdesk {
namespace {

struct LinkOptions {
  int tickMs = 500;      // how long a tick of 500 ms lasts; shorter for scripted runs
  long maxTicks = 1200;  // safety bound on the whole command (10 minutes at the normal pace)
  int port = 0;          // 0: the port of the settings file
  bool stats = false;
};

bool ParseLinkOptions(const std::vector<std::string>& args, LinkOptions* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--ok" || word == "--cancel" || word == "--yes" || word == "--no") continue;
    if (word == "--stats") {
      options->stats = true;
      continue;
    }
    long long value = 0;
    bool numeric = i + 1 < args.size() && ParseWholeNumber(args[i + 1], &value);
    if (word == "--tick-ms" && numeric && value >= 1 && value <= 60000) {
      options->tickMs = static_cast<int>(value);
    } else if (word == "--max-ticks" && numeric && value >= 1) {
      options->maxTicks = static_cast<long>(value);
    } else if (word == "--port" && numeric && (value == 1 || value == 2)) {
      options->port = static_cast<int>(value);
    } else if (word == "--tick-ms" || word == "--max-ticks" || word == "--port") {
      std::fprintf(stderr, "tiltdesk: %s needs %s\n", word.c_str(),
                   word == "--port" ? "1 or 2" : "a positive whole number");
      return false;
    } else {
      std::fprintf(stderr, "tiltdesk: unknown option \"%s\"\n", word.c_str());
      return false;
    }
    ++i;
  }
  return true;
}

// The start-up of the window, then the port the command line asked for. False when the program
// cannot go on.
bool StartUp(CliContext& context, const LinkOptions& options) {
  if (!context.form.Form_Load()) {
    if (context.host.troubleCount() == 0)
      std::fprintf(stderr, "tiltdesk: another copy of the program is running\n");
    return false;
  }
  if (options.port != 0) {
    if (context.form.PortMap[options.port - 1] != 'T') {
      std::fprintf(stderr, "tiltdesk: com%d cannot be opened\n", options.port);
      return false;
    }
    context.form.ui.ChooseOption("Option2", options.port - 1);
    context.form.Option2_Click(options.port - 1);
  }
  return true;
}

// Runs Timer1 in real time until it stops. Returns the number of ticks, or -1 when the safety
// bound ran out first.
long RunTimer(CliContext& context, const LinkOptions& options) {
  Control& timer = context.form.ui("Timer1");
  long ticks = 0;
  while (timer.interval != 0 && !context.form.Ended()) {
    if (ticks >= options.maxTicks) return -1;
    long long ms = static_cast<long long>(timer.interval) * options.tickMs / 500;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 1));
    context.form.Timer1_Timer();
    ++ticks;
    PrintNewStatusLines(context);
  }
  return ticks;
}

}  // namespace

int RunConnect(CliContext& context) {
  LinkOptions options;
  if (!ParseLinkOptions(context.options.args, &options)) return 2;
  if (!StartUp(context, options)) return 1;
  auto start = std::chrono::steady_clock::now();
  context.form.ConnectButton_Click();
  PrintNewStatusLines(context);
  long ticks = RunTimer(context, options);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (options.stats) {
    std::fprintf(stderr, "ticks: %ld, time: %lld ms\n", ticks,
                 static_cast<long long>(elapsed.count()));
  }
  if (ticks < 0) {
    std::fprintf(stderr, "tiltdesk: connect gave up after %ld ticks\n", options.maxTicks);
    return 1;
  }
  if (!context.form.IsGameConnected()) return 1;
  std::fprintf(context.out, "%s\n%s\n", context.form.ui("GameNumber").caption.c_str(),
               context.form.ui("GameVersion").caption.c_str());
  std::fflush(context.out);
  return 0;
}

int RunDisable(CliContext& context) {
  LinkOptions options;
  if (!ParseLinkOptions(context.options.args, &options)) return 2;
  if (!StartUp(context, options)) return 1;
  // The window's hidden gesture: Shift+Ctrl on the About button asks first, then sends.
  context.form.AboutButton_MouseUp(1, 3, 0, 0);
  if (context.form.ui("Timer1").interval == 0) return 1;
  std::fprintf(context.out, "romburn disable sent on com%d\n", context.m.CommPortNumber);
  std::fflush(context.out);
  return RunTimer(context, options) < 0 ? 1 : 0;
}

}  // namespace tiltdesk
