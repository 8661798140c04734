// Runs the package search once over a folder and prints every path found, one a line, so that a
// script can time it against another tool doing the same search.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "updates/dir_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: package_search_bench FOLDER\n");
    return 2;
  }
  std::vector<tiltdesk::UpdateFileInfo> found;
  std::unique_ptr<tiltdesk::FileSystem> fs = tiltdesk::MakeRealFileSystem();
  tiltdesk::FindUpdatePackages(*fs, found, argv[1], true);
  for (const tiltdesk::UpdateFileInfo& file : found) std::printf("%s\n", file.SourcePath.c_str());
  return 0;
}
