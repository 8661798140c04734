/*
 * Runs the scan and list commands of the command-line mode. Both read their words with
 * ParseLibraryArgs, which takes one plain word and a --game value, turn the game text into a
 * number with ReadGameNumber, and then point the session at its install folder. Scan first checks
 * that the word is a folder. While the session works, it redraws the session's last status line in
 * place, wipes it, and then prints the new status lines and, with --game, the offered updates. Bad
 * usage returns 2, a scan that imports nothing returns 1, and anything else returns 0.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "common/number_text.h"
#include "console.h"
#include "file_system.h"

namespace tiltdesk {
namespace {

// The command's words: the first one that is not an option, and the value of --game.
struct LibraryArgs {
  std::string word;
  std::string game;
  bool hasGame = false;
  std::string error;
};

// Returns at the first problem with error set, so the other fields hold only what was read before
// it. A lone "-" counts as an unknown option. "--game" takes the next word even when that word
// starts with a dash. Example: {"D:", "--game=123"} gives word "D:", game "123" and hasGame true.
LibraryArgs ParseLibraryArgs(const std::vector<std::string>& args) {
  LibraryArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--game") {
      if (i + 1 >= args.size()) {
        out.error = "--game needs a game number";
        return out;
      }
      out.game = args[++i];
      out.hasGame = true;
    } else if (a.compare(0, 7, "--game=") == 0) {
      out.game = a.substr(7);
      out.hasGame = true;
    } else if (!a.empty() && a[0] == '-') {
      out.error = "unknown option \"" + a + "\"";
      return out;
    } else if (out.word.empty()) {
      out.word = a;
    } else {
      out.error = "unexpected word \"" + a + "\"";
      return out;
    }
  }
  return out;
}

// Prints its own message, so a caller only has to return 2 on false. On failure *number is left as
// it was.
bool ReadGameNumber(const std::string& text, int32_t* number) {
  long long value = 0;
  if (!ParseWholeNumber(text, &value)) {
    std::fprintf(stderr, "tiltdesk: \"%s\" is not a game number\n", text.c_str());
    return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

// The scan's status line as it goes, redrawn in place on a terminal and wiped at the end, so
// that what stays on the screen is what a pipe receives.
class ScanProgressLine {
 public:
  explicit ScanProgressLine(CliContext& context)
      : context_(context), terminal_(IsTerminal(context.out)) {}
  ~ScanProgressLine() { End(); }
  // Does nothing off a terminal, so piped output gets only the final status lines. Example: after
  // a 40-character line, a 25-character line is followed by 15 spaces that cover the older text.
  void Show() {
    if (!terminal_) return;
    std::vector<std::string> lines = context_.session.StatusLines();
    std::string line = lines.empty() ? std::string() : lines.back();
    // One row of a narrow terminal: a wrapped line could not be drawn over.
    if (line.size() > kWidth) line = "..." + line.substr(line.size() - (kWidth - 3));
    std::string padding(shown_ > line.size() ? shown_ - line.size() : 0, ' ');
    std::fprintf(context_.out, "\r%s%s", line.c_str(), padding.c_str());
    std::fflush(context_.out);
    // Remembers the widest text drawn so that End and later shorter lines blank all of it.
    shown_ = std::max(shown_, line.size());
  }
  // Overwrites the widest drawn text with spaces and returns to the row's start. With shown_ at
  // zero nothing is printed, so the destructor's call after an explicit End writes nothing.
  void End() {
    if (shown_ == 0) return;
    std::fprintf(context_.out, "\r%s\r", std::string(shown_, ' ').c_str());
    std::fflush(context_.out);
    shown_ = 0;
  }

 private:
  static constexpr size_t kWidth = 79;
  CliContext& context_;
  bool terminal_;
  size_t shown_ = 0;  // the longest text drawn on the line
};

void PrintUpdateList(CliContext& context) {
  for (const std::string& item : context.session.OfferedUpdates())
    std::fprintf(context.out, "%s\n", item.c_str());
  std::fflush(context.out);
}

}  // namespace

int RunScan(CliContext& context) {
  LibraryArgs args = ParseLibraryArgs(context.options.args);
  if (args.error.empty() && args.word.empty()) args.error = "scan needs a drive or folder";
  if (!args.error.empty()) {
    std::fprintf(stderr, "tiltdesk: %s\nusage: tiltdesk scan FOLDER [--game GAME]\n",
                 args.error.c_str());
    return 2;
  }
  if (!MakeRealFileSystem()->IsFolder(args.word)) {
    std::fprintf(stderr, "tiltdesk: \"%s\" is not a folder that can be scanned\n",
                 args.word.c_str());
    return 2;
  }
  int32_t game = 0;
  // Without --game, game stays 0.
  if (args.hasGame && !ReadGameNumber(args.game, &game)) return 2;
  context.session.UseInstallFolder();
  ScanProgressLine progress(context);
  // The lambda holds progress by reference, so onEvents is cleared straight after the scan, before
  // progress leaves scope.
  context.host.onEvents = [&] { progress.Show(); };
  bool imported = context.session.ScanFor(args.word, game);
  context.host.onEvents = nullptr;
  // Clears the row before the status lines, so they start on an empty line.
  progress.End();
  PrintNewStatusLines(context);
  if (args.hasGame) PrintUpdateList(context);
  return imported ? 0 : 1;
}

// The game can come as the plain word or by --game, and giving both is refused.
int RunList(CliContext& context) {
  LibraryArgs args = ParseLibraryArgs(context.options.args);
  if (args.error.empty() && args.word.empty() && !args.hasGame)
    args.error =
        "list needs a game number: the command-line mode is connected to no game, and no "
        "last game is kept";
  if (args.error.empty() && !args.word.empty() && args.hasGame)
    args.error = "give the game number once";
  if (!args.error.empty()) {
    std::fprintf(stderr, "tiltdesk: %s\nusage: tiltdesk list GAME\n", args.error.c_str());
    return 2;
  }
  int32_t game = 0;
  if (!ReadGameNumber(args.hasGame ? args.game : args.word, &game)) return 2;
  context.session.UseInstallFolder();
  context.session.ListFor(game);
  PrintUpdateList(context);
  return 0;
}

}  // namespace tiltdesk
