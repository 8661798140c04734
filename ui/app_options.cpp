#include "app_options.h"

#include <cstring>

namespace tiltdesk {

AppOptions ParseAppOptions(int argc, char** argv) {
  AppOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool portOption =
        word.size() == 6 && word.compare(0, 5, "--com") == 0 && word[5] >= '1' && word[5] <= '4';
    if (portOption) {
      if (i + 1 >= argc) {
        options.error.push_back(word + " needs a device path");
        break;
      }
      options.ports.Set(word[5] - '0', argv[++i]);
    } else if (word.compare(0, 6, "--com") == 0 && word.find('=') == 6 && word[5] >= '1' &&
               word[5] <= '4') {
      options.ports.Set(word[5] - '0', word.substr(7));
    } else if (options.command.empty() && !word.empty() && word[0] != '-') {
      options.command = word;
    } else {
      options.args.push_back(word);
    }
  }
  return options;
}

}  // namespace tiltdesk
