// The update command: connect, choose a package, run the update with its progress, and wait for
// the machine to come back with the package's version.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.h"
#include "cli/stop_signals.h"
#include "common/format_version.h"
#include "common/number_text.h"
#include "console.h"
#include "link/game_identity.h"
#include "locale_info.h"

namespace tiltdesk {
namespace {

const char kUpdateUsage[] =
    "usage: tiltdesk update (--version V | --entry N) [--parts both|game|sound] [--yes|--no]\n"
    "                       [--port 1|2] [--tick-ms N] [--max-ticks N] [--stall-seconds N]\n";

struct UpdateArgs {
  std::string version;  // as given, e.g. 1.20
  int entry = 0;        // 1-based position in the list; 0 for none
  int parts = -1;       // -1: as the package presets them
  long stallSeconds = RunGuard::kDefaultStallMs / 1000;
};

bool ParseUpdateArgs(const std::vector<std::string>& words, UpdateArgs* out) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool hasValue = i + 1 < words.size();
    if (word == "--version" && hasValue) {
      out->version = words[++i];
    } else if (word == "--entry" && hasValue) {
      long long n = 0;
      if (!ParseWholeNumber(words[++i], &n) || n < 1 || n > 100000) {
        std::fprintf(stderr, "tiltdesk: --entry needs a list position from 1\n");
        return false;
      }
      out->entry = static_cast<int>(n);
    } else if (word == "--stall-seconds" && hasValue) {
      long long n = 0;
      if (!ParseWholeNumber(words[++i], &n) || n < 1 || n > 86400) {
        std::fprintf(stderr, "tiltdesk: --stall-seconds needs a number of seconds from 1\n");
        return false;
      }
      out->stallSeconds = static_cast<long>(n);
    } else if (word == "--parts" && hasValue) {
      const std::string& p = words[++i];
      out->parts = p == "both" ? 0 : p == "game" ? 1 : p == "sound" ? 2 : -2;
      if (out->parts == -2) {
        std::fprintf(stderr, "tiltdesk: --parts is both, game or sound\n");
        return false;
      }
    } else {
      std::fprintf(stderr, "tiltdesk: unknown option \"%s\"\n", word.c_str());
      return false;
    }
  }
  if (out->version.empty() == (out->entry == 0)) {
    std::fprintf(stderr, "tiltdesk: give the package by --version or by --entry\n");
    return false;
  }
  return true;
}

bool ParseVersion(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && *value >= 0 && *value < 1e6;
}

// A message of the window's, as lines on a terminal.
std::string AsLines(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

std::string VersionText(double version) {
  return FormatVersion(version, "#0.00", '.');
}

// The bar on a terminal, plain lines elsewhere; each percentage once.
class ProgressPrinter {
 public:
  ProgressPrinter(Session& session, FILE* out)
      : session_(session), out_(out), terminal_(IsTerminal(out)) {}
  void Show() {
    if (!session_.ProgressShown()) return;
    int percent = session_.Progress();
    if (percent == last_) return;
    last_ = percent;
    if (terminal_) {
      std::string bar(static_cast<size_t>(percent / 5), '#');
      bar.resize(20, '.');
      std::fprintf(out_, "\rUpdate Progress [%s] %3d%%", bar.c_str(), percent);
      open_ = true;
    } else {
      std::fprintf(out_, "Update Progress %d%%\n", percent);
    }
    std::fflush(out_);
  }
  void End() {
    if (open_) std::fprintf(out_, "\n");
    open_ = false;
  }

 private:
  Session& session_;
  FILE* out_;
  bool terminal_;
  int last_ = -1;
  bool open_ = false;
};

}  // namespace

int RunUpdate(CliContext& context) {
  LinkOptions link;
  std::vector<std::string> rest;
  UpdateArgs args;
  if (!ParseLinkOptions(context.options.args, &link, &rest) || !ParseUpdateArgs(rest, &args)) {
    std::fputs(kUpdateUsage, stderr);
    return 2;
  }
  if (!StartUp(context, link)) return 1;
  Session& session = context.session;
  session.Connect();
  PrintNewStatusLines(context);
  if (RunTimer(context, link) < 0 || !session.Connected()) {
    std::fprintf(stderr, "tiltdesk: no machine identified; nothing was updated\n");
    return 1;
  }

  const std::vector<UpdateFileInfo>& entries = session.OfferedEntries();
  const std::vector<std::string> items = session.OfferedUpdates();
  int index = args.entry - 1;
  if (!args.version.empty()) {
    double wanted = 0;
    index = -1;
    if (ParseVersion(args.version, &wanted)) {
      for (size_t i = 0; i < items.size() && i < entries.size(); ++i) {
        if (VersionText(entries[i].Version) == VersionText(wanted)) index = static_cast<int>(i);
      }
    }
  }
  if (!session.SelectUpdate(index)) {
    std::fprintf(stderr, "tiltdesk: no such update for game %d; offered:\n", session.Game().Number);
    for (const std::string& item : items) std::fprintf(stderr, "  %s\n", item.c_str());
    return 1;
  }
  const UpdateFileInfo chosen = entries[static_cast<size_t>(index)];
  const int32_t gameBefore = session.Game().Number;
  if (args.parts >= 0 && !session.ChooseParts(args.parts)) {
    std::fprintf(stderr, "tiltdesk: this package does not offer those parts\n");
    return 1;
  }

  ProgressPrinter progress(session, context.out);
  // From here to the end, a closed terminal lets the update finish, and an interrupt or a
  // termination request goes to the run's stop rule instead of ending the program under a
  // running flash tool.
  StopSignals stops;
  RunGuard& guard = session.Guard();
  guard.SetStallMs(static_cast<int64_t>(args.stallSeconds) * 1000);
  guard.onWarn = [&] {
    progress.End();
    std::fprintf(stderr, "tiltdesk: %s\n", AsLines(kStopWarning).c_str());
  };
  guard.onStall = [&] {
    progress.End();
    std::fprintf(
        stderr, "tiltdesk: %s\n",
        AsLines(StallReport(guard.StallMs()) + "\rPress Ctrl+C twice within 5 seconds to stop it.")
            .c_str());
    return false;
  };
  context.host.beforeMessage = [&] { progress.End(); };
  context.host.onWait = [&] {
    for (int n = stops.Take(); n > 0; --n) guard.Request();
    PrintNewStatusLines(context);
    progress.Show();
  };
  session.Update();
  progress.Show();
  progress.End();
  context.host.onWait = nullptr;
  context.host.beforeMessage = nullptr;
  guard.onWarn = nullptr;
  guard.onStall = nullptr;
  PrintNewStatusLines(context);
  if (!session.DialogueRunning()) return 1;  // refused, failed, stopped or not confirmed
  // Waiting for the machine, no tool runs: an interrupt ends the program as usual.
  stops.StopCounting();

  const long ticks = RunTimer(context, link);
  if (ticks < 0 || !session.Connected()) {
    std::fprintf(stderr, "tiltdesk: the machine did not come back after the update\n");
    return 1;
  }
  const GameIdentity& game = session.Game();
  std::fprintf(context.out, "%s\n%s\n", GameNumberCaption(game).c_str(),
               GameVersionCaption(game, UserLocale().decimalSeparator).c_str());
  // Beyond the window's own round: a machine that comes back with another version was not
  // updated, whatever the flash tool said.
  if (game.Number != gameBefore || VersionText(game.Version) != VersionText(chosen.Version)) {
    // The window's warning has said so already.
    if (session.LastOutcome().result == UpdateResult::OtherVersion) return 1;
    std::fprintf(stderr, "tiltdesk: the machine came back with version %s, not %s\n",
                 VersionText(game.Version).c_str(), VersionText(chosen.Version).c_str());
    return 1;
  }
  std::fflush(context.out);
  return 0;
}

}  // namespace tiltdesk
