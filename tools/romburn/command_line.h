// romburn's command line: romburn -b<baud> -p<dir> -f<prefix> [-sfonly|-gfonly] com<N>
#pragma once

#include <string>
#include <vector>

namespace romburn {

enum class Parts { kAll, kGameOnly, kSoundOnly };

struct BurnRequest {
  long baud = 0;
  std::string folder;  // with "/" separators, relative to the current folder unless absolute
  std::string prefix;  // as given; file names are matched without regard to case
  int game = 0;        // from the prefix: <name>_<game>_<four version digits>_
  std::string versionDigits;
  Parts parts = Parts::kAll;
  int port = 0;
};

// False with the reason when the arguments (without the program name) are not acceptable.
bool ParseCommandLine(const std::vector<std::string>& args, BurnRequest* request,
                      std::string* error);

extern const char* const kUsageLines[];

}  // namespace romburn
