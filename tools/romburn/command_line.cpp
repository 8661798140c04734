/*
 * Turns romburn's arguments into a BurnRequest: each is matched by its leading text, may appear
 * once, and is checked as read; speed, folder, prefix and port are required, the part choice is
 * optional. *request is written only when all passed, so on failure it is untouched and *error
 * names the first problem.
 */
#include "command_line.h"

#include <cctype>

namespace romburn {
namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// <name>_<game>_<vvvv>_ : the game number and the version digits the images must carry.
bool ParsePrefix(const std::string& prefix, int* game, std::string* digits) {
  if (prefix.size() < 2 || prefix.back() != '_') return false;
  // Walks back from the final underscore: for "zelkova_50120_0120_" versionAt is 13 and gameAt 7,
  // giving "50120" and "0120"; the text before gameAt must be non-empty and is not checked
  // further.
  size_t versionAt = prefix.rfind('_', prefix.size() - 2);
  if (versionAt == std::string::npos || versionAt == 0) return false;
  size_t gameAt = prefix.rfind('_', versionAt - 1);
  if (gameAt == std::string::npos || gameAt == 0) return false;
  std::string number = prefix.substr(gameAt + 1, versionAt - gameAt - 1);
  std::string version = prefix.substr(versionAt + 1, prefix.size() - versionAt - 2);
  if (!AllDigits(number) || number.size() > 5 || !AllDigits(version) || version.size() != 4)
    return false;
  *game = std::stoi(number);
  *digits = version;
  // A game number of all zeros parses but is refused.
  return *game > 0;
}

}  // namespace

const char* const kUsageLines[] = {
    "usage: romburn -b<baud> -p<dir> -f<prefix>",
    "               [-sfonly|-gfonly] com<N>",
    "  -b  9600, 19200, 38400, 57600 or 115200",
    "  -p  folder of the images, e.g. .\\50120 or ./50120",
    "  -f  image file prefix, e.g. zelkova_50120_0120_",
    "  -sfonly sound image only, -gfonly game image only",
    nullptr,
};

bool ParseCommandLine(const std::vector<std::string>& args, BurnRequest* request,
                      std::string* error) {
  BurnRequest r;
  bool haveBaud = false, haveFolder = false, havePrefix = false, haveParts = false,
       havePort = false;
  for (const std::string& arg : args) {
    // once marks an option seen and fails on its second appearance, naming the repeated argument.
    auto once = [&](bool* seen) {
      if (*seen) {
        *error = "\"" + arg + "\" repeats an option";
        return false;
      }
      *seen = true;
      return true;
    };
    if (arg == "-sfonly" || arg == "-gfonly") {
      if (!once(&haveParts)) return false;
      r.parts = arg == "-sfonly" ? Parts::kSoundOnly : Parts::kGameOnly;
    } else if (arg.compare(0, 2, "-b") == 0) {
      if (!once(&haveBaud)) return false;
      std::string value = arg.substr(2);
      // At most six digits keeps stol in range; only the five listed speeds then pass.
      if (!AllDigits(value) || value.size() > 6) {
        *error = "bad speed \"" + value + "\"";
        return false;
      }
      r.baud = std::stol(value);
      if (r.baud != 9600 && r.baud != 19200 && r.baud != 38400 && r.baud != 57600 &&
          r.baud != 115200) {
        *error = "unsupported speed " + value;
        return false;
      }
    } else if (arg.compare(0, 2, "-p") == 0) {
      if (!once(&haveFolder)) return false;
      r.folder = arg.substr(2);
      // Backslashes become slashes, so both usage examples name the same folder.
      for (char& c : r.folder)
        if (c == '\\') c = '/';
      if (r.folder.empty()) {
        *error = "-p names no folder";
        return false;
      }
    } else if (arg.compare(0, 2, "-f") == 0) {
      if (!once(&havePrefix)) return false;
      r.prefix = arg.substr(2);
      if (!ParsePrefix(r.prefix, &r.game, &r.versionDigits)) {
        *error = "bad image prefix \"" + r.prefix + "\" (expected name_game_vvvv_)";
        return false;
      }
    } else if (Lower(arg).compare(0, 3, "com") == 0 && AllDigits(arg.substr(3))) {
      // Reached for com in any case mix followed by digits; "com" alone fails AllDigits and ends
      // as unknown.
      if (!once(&havePort)) return false;
      std::string number = arg.substr(3);
      // More than three digits becomes 0, which the range check refuses, so stoi never sees a long
      // number.
      r.port = number.size() <= 3 ? std::stoi(number) : 0;
      if (r.port < 1 || r.port > 255) {
        *error = "bad port \"" + arg + "\"";
        return false;
      }
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (!haveBaud || !haveFolder || !havePrefix || !havePort) {
    *error = !haveBaud     ? "no speed (-b)"
             : !haveFolder ? "no folder (-p)"
             : !havePrefix ? "no image prefix (-f)"
                           : "no port (com<N>)";
    return false;
  }
  *request = r;
  return true;
}

}  // namespace romburn
