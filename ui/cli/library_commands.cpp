#include <string>

#include "cli.h"
#include "common/number_text.h"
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

bool ReadGameNumber(const std::string& text, int32_t* number) {
  long long value = 0;
  if (!ParseWholeNumber(text, &value)) {
    std::fprintf(stderr, "tiltdesk: \"%s\" is not a game number\n", text.c_str());
    return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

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
  if (args.hasGame && !ReadGameNumber(args.game, &game)) return 2;
  context.session.UseInstallFolder();
  bool imported = context.session.ScanFor(args.word, game);
  PrintNewStatusLines(context);
  if (args.hasGame) PrintUpdateList(context);
  return imported ? 0 : 1;
}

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
