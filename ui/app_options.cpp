/*
 * Builds the options from the environment and the command line, and decides the per-user folder to
 * work in. ParseAppOptions reads TILTDESK_COMn, TILTDESK_DRIVES and TILTDESK_DEV_ROOT first, so
 * port options on the command line then override the environment. ChooseInstallFolder only
 * decides, from facts gathered by the system-specific EnterInstallFolder.
 */
#include "app_options.h"

#include <cstdlib>

#include "common/message_box.h"

namespace tiltdesk {
namespace {

// 0 marks a word that is no answer, which IsAnswerOption tests for.
int AnswerOf(const std::string& word) {
  if (word == "--ok") return kIdOk;
  if (word == "--cancel") return kIdCancel;
  if (word == "--yes") return kIdYes;
  if (word == "--no") return kIdNo;
  return 0;
}

// Empty pieces are dropped: with ':' the text "a::b:" gives {"a", "b"}; the last step sets pos to
// size + 1, which ends the loop.
std::vector<std::string> SplitFolders(const char* text) {
  std::vector<std::string> folders;
  if (!text) return folders;
  const std::string all = text;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t end = all.find(kFolderListSeparator, pos);
    if (end == std::string::npos) end = all.size();
    if (end > pos) folders.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return folders;
}

}  // namespace

bool IsAnswerOption(const std::string& word) {
  return AnswerOf(word) != 0;
}

AppOptions ParseAppOptions(int argc, char** argv) {
  AppOptions options;
  options.ports = SerialPortPaths::FromEnvironment();
  options.extraDrives = SplitFolders(std::getenv("TILTDESK_DRIVES"));
  if (const char* root = std::getenv("TILTDESK_DEV_ROOT")) options.deviceRoot = root;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // Exactly "--com1" to "--com4"; the next argument is the device path.
    bool portOption =
        word.size() == 6 && word.compare(0, 5, "--com") == 0 && word[5] >= '1' && word[5] <= '4';
    if (portOption) {
      // A missing path is recorded and parsing stops, leaving the remaining words unread.
      if (i + 1 >= argc) {
        options.error.push_back(word + " needs a device path");
        break;
      }
      options.ports.Set(word[5] - '0', argv[i + 1], word);
      ++i;
    } else if (word.compare(0, 6, "--com") == 0 && word.find('=') == 6 && word[5] >= '1' &&
               word[5] <= '4') {
      options.ports.Set(word[5] - '0', word.substr(7), word.substr(0, 6));
    } else if (word == "--verbose" || word == "-v") {
      options.verbose = true;
    } else if (word == "--help" || word == "-h") {
      // Sets "help" even when a command word came earlier.
      options.command = "help";
    } else if (IsAnswerOption(word)) {
      options.answers.push_back(AnswerOf(word));
    } else if (options.command.empty() && !word.empty() && word[0] != '-') {
      options.command = word;
    } else {
      options.args.push_back(word);
    }
  }
  return options;
}

std::string ChooseInstallFolder(const StartFolder& start) {
  // Without a known home folder the program stays where it started.
  if (start.home.empty()) return "";
  // A known, writable working folder other than the root and the home folder is taken as the
  // install folder.
  const bool usable = !start.current.empty() && start.currentWritable && start.current != "/" &&
                      start.current != start.home;
  if (usable) return "";
  // Only an absolute base counts; a relative one is ignored as the base directory rules say.
  const std::string base = !start.xdgDataHome.empty() && start.xdgDataHome[0] == '/'
                               ? start.xdgDataHome
                               : start.home + "/.local/share";
  return base + "/tiltdesk";
}

}  // namespace tiltdesk
