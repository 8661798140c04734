// The walk with its readers running ahead must find what the plain walk finds, in the same order,
// on every run: the update list follows that order.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "temp_dir.h"
#include "tree_helpers.h"
#include "tree_read_ahead-posix.h"

namespace tiltdesk {
namespace {

using file_calls::ReadAheadStart;
using file_calls::WalkTreeReadingAhead;

const char kPackage[] = "ZELKOVA_05007_0105_12071999_P_2ABCDEFG.EXE";

std::string PackageName(int n, bool lower) {
  char name[64];
  std::snprintf(name, sizeof name, "ZELKOVA_%05d_0105_12071999_P_2ABCDEFG.EXE", n);
  std::string s = name;
  if (lower) std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s;
}

// A tree of some thousand folders of uneven width and depth with packages scattered in it, and
// the things a walk must pass over: links to folders (one of them back up the tree), a link out
// of the tree, a pipe under a package's name, an empty folder, a wide folder and a chain deeper
// than folders are read ahead. Returns the paths of the packages a walk must find.
std::set<std::string> MakeTree(const std::string& root, const std::string& outside) {
  std::set<std::string> packages;
  std::mt19937 rng(19);
  int serial = 0;
  auto addFiles = [&](const std::string& folder) {
    int files = static_cast<int>(rng() % 6);
    for (int i = 0; i < files; ++i) {
      std::string name = "file_" + std::to_string(serial++) + ".dat";
      if (rng() % 4 == 0) {
        name = PackageName(serial++, rng() % 3 == 0);
        packages.insert(folder + "/" + name);
      } else if (rng() % 9 == 0) {
        name = "zelkova_short_" + std::to_string(serial++);
      }
      WriteFile(folder + "/" + name, "x");
    }
  };
  std::function<void(const std::string&, int)> grow = [&](const std::string& folder, int depth) {
    std::filesystem::create_directories(folder);
    addFiles(folder);
    if (depth == 0) return;
    int width = static_cast<int>(rng() % 9);
    for (int i = 0; i < width; ++i) grow(folder + "/d" + std::to_string(i), depth - 1);
  };
  grow(root, 5);
  for (int i = 0; i < 300; ++i) grow(root + "/wide/w" + std::to_string(i), 0);
  std::filesystem::create_directories(root + "/empty");
  std::string deep = root + "/deep";
  for (int i = 0; i < 80; ++i) deep += "/c";
  std::filesystem::create_directories(deep);
  WriteFile(deep + "/" + kPackage, "deep");
  packages.insert(deep + "/" + kPackage);
  WriteFile(outside + "/" + PackageName(99999, false), "out");
  std::filesystem::create_directories(root + "/d0");
  std::filesystem::create_directories(root + "/d1");
  symlink("..", (root + "/d0/up").c_str());
  symlink(outside.c_str(), (root + "/wide/out").c_str());
  symlink((root + "/" + kPackage).c_str(), (root + "/d1/" + PackageName(77777, false)).c_str());
  WriteFile(root + "/" + kPackage, "top");
  packages.insert(root + "/" + kPackage);
  packages.insert(root + "/d1/" + PackageName(77777, false));
  mkfifo((root + "/empty/" + PackageName(44444, false)).c_str(), 0644);
  return packages;
}

// Every hit of the package search as a walk reports it, in its order.
std::vector<std::string> Walk(const std::string& root, ReadAheadStart start) {
  std::vector<std::string> found;
  WalkTreeReadingAhead(
      root,
      [](const char* name, size_t length) {
        return length >= 38 && strncasecmp(name, "ZELKOVA_", 8) == 0;
      },
      [&](const std::string& folder, const std::string& name, uint32_t) {
        found.push_back(folder + "/" + name);
      },
      {}, start);
  return found;
}

TEST(TreeReadAhead, FindsWhatThePlainWalkFindsInTheSameOrderOnEveryRun) {
  TempDir dir, outside;
  const std::set<std::string> packages = MakeTree(dir.path(), outside.path());
  const std::vector<std::string> plain = Walk(dir.path(), ReadAheadStart::kNever);
  EXPECT_EQ(std::set<std::string>(plain.begin(), plain.end()), packages);
  EXPECT_EQ(plain.size(), packages.size());  // each found once

  const int descriptors = OpenDescriptorCount();
  for (ReadAheadStart start : {ReadAheadStart::kAtOnce, ReadAheadStart::kWhenSlow}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE("start " + std::to_string(static_cast<int>(start)) + ", run " +
                   std::to_string(run));
      EXPECT_EQ(Walk(dir.path(), start), plain);
      EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
  }
}

TEST(TreeReadAhead, FewDescriptorsAndUnreadableFoldersChangeNothing) {
  TempDir dir, outside;
  const std::set<std::string> packages = MakeTree(dir.path(), outside.path());
  WriteFile(dir.File("locked/" + PackageName(1, false)), "");
  WriteFile(dir.File("locked/inner/" + PackageName(2, false)), "");
  WriteFile(dir.File("listonly/inner/" + PackageName(3, false)), "");
  OpenToAll(dir.path());
  OpenToAll(outside.path());
  chmod(dir.File("locked").c_str(), 0);
  chmod(dir.File("listonly").c_str(), 0444);  // names readable, folders below not reachable
  // The walks run without root's powers, with far fewer descriptors than folders, each printing
  // what it found; the plain walk's output stands first.
  std::string result = RunUnprivileged([&] {
    struct rlimit few;
    getrlimit(RLIMIT_NOFILE, &few);
    few.rlim_cur = 96;
    setrlimit(RLIMIT_NOFILE, &few);
    std::string out;
    for (ReadAheadStart start : {ReadAheadStart::kNever, ReadAheadStart::kAtOnce}) {
      for (const std::string& path : Walk(dir.path(), start)) out += path + "\n";
      out += "--\n";
    }
    return out;
  });
  size_t half = result.find("--\n");
  ASSERT_NE(half, std::string::npos) << result;
  const std::string plain = result.substr(0, half + 3);
  EXPECT_EQ(result, plain + plain);
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = plain.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(plain.substr(pos, end - pos));
  lines.pop_back();  // "--"
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), packages);
}

}  // namespace
}  // namespace tiltdesk
