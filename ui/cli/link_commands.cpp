/*
 * Holds the link steps shared by commands, plus the connect and disable commands. ParseLinkOptions
 * fills LinkOptions, StartUp starts the session and opens any chosen port, and RunTimer runs the
 * session's dialogue, sleeping between ticks. RunConnect and RunDisable call them in that order.
 * They return 2 for bad options and 1 when start-up, the link or the dialogue fails.
 */
#include <chrono>
#include <string>
#include <thread>

#include "cli.h"
#include "common/number_text.h"
#include "link/game_identity.h"
#include "locale_info.h"

namespace tiltdesk {

// With rest given, words this does not know go to rest for another parser instead of being
// refused. A known option with a missing, non-numeric or out-of-range value is still an error. A
// valued option skips its value through the ++i at the loop's end, and --stats bypasses that step.
// Example: {"--port", "2", "--x"} sets port 2 and leaves {"--x"} in rest.
bool ParseLinkOptions(const std::vector<std::string>& args, LinkOptions* options,
                      std::vector<std::string>* rest) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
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
    } else if (rest) {
      rest->push_back(word);
      continue;
    } else {
      std::fprintf(stderr, "tiltdesk: unknown option \"%s\"\n", word.c_str());
      return false;
    }
    ++i;
  }
  return true;
}

bool StartUp(CliContext& context, const LinkOptions& options) {
  if (!context.session.Start()) {
    // A failed start is put down to another running copy only when the session counted no trouble.
    if (context.session.TroubleCount() == 0)
      std::fprintf(stderr, "tiltdesk: another copy of the program is running\n");
    return false;
  }
  // With port 0, ChoosePort is never called and the session keeps whatever port it has.
  if (options.port != 0 && !context.session.ChoosePort(options.port)) {
    std::fprintf(stderr, "tiltdesk: com%d cannot be opened\n", options.port);
    return false;
  }
  return true;
}

long RunTimer(CliContext& context, const LinkOptions& options) {
  return context.session.RunDialogue(
      [&](int interval) {
        // Scales the session's interval by tickMs/500. At 500 it sleeps as asked, and with tickMs
        // 50 an interval of 1000 sleeps 100 ms. A result of 0 or less sleeps 1 ms.
        long long ms = static_cast<long long>(interval) * options.tickMs / 500;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 1));
      },
      options.maxTicks, [&] { PrintNewStatusLines(context); });
}

int RunConnect(CliContext& context) {
  LinkOptions options;
  if (!ParseLinkOptions(context.options.args, &options)) return 2;
  if (!StartUp(context, options)) return 1;
  // The time measured for --stats covers both the connect request and the dialogue.
  auto start = std::chrono::steady_clock::now();
  context.session.Connect();
  PrintNewStatusLines(context);
  long ticks = RunTimer(context, options);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (options.stats) {
    std::fprintf(stderr, "ticks: %ld, time: %lld ms\n", ticks,
                 static_cast<long long>(elapsed.count()));
  }
  // A negative count is reported as giving up after maxTicks.
  if (ticks < 0) {
    std::fprintf(stderr, "tiltdesk: connect gave up after %ld ticks\n", options.maxTicks);
    return 1;
  }
  if (!context.session.Connected()) return 1;
  const GameIdentity& game = context.session.Game();
  std::fprintf(context.out, "%s\n%s\n", GameNumberCaption(game).c_str(),
               GameVersionCaption(game, UserLocale().decimalSeparator).c_str());
  std::fflush(context.out);
  return 0;
}

int RunDisable(CliContext& context) {
  LinkOptions options;
  if (!ParseLinkOptions(context.options.args, &options)) return 2;
  if (!StartUp(context, options)) return 1;
  if (!context.session.RequestDisable()) return 1;
  std::fprintf(context.out, "romburn disable sent on com%d\n", context.session.Port());
  std::fflush(context.out);
  // Exits 1 only when the tick count comes back negative.
  return RunTimer(context, options) < 0 ? 1 : 0;
}

}  // namespace tiltdesk
