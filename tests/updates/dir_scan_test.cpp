/*
 * Checks the package search over real temporary trees: FindUpdatePackages and FindFiles walk a
 * folder, match names and append entries holding the path as stored on disk, the upper-cased name
 * and the size. The tests cover nesting, hidden folders, name length and case, links, loops,
 * special files, unreadable folders and a chain of folders too deep for one path to fit a single
 * system call. Each test builds its own tree in a TempDir and uses the one real file system object
 * of this file. Several also compare the open-descriptor count before and after a walk, so a walk
 * that leaks descriptors fails.
 */
#include "updates/dir_scan.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "file_system.h"
#include "temp_dir.h"
#include "tree_helpers.h"
#include "updates/package_name.h"

namespace tiltdesk {
namespace {

const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();

// Three 42-character names that differ only in their digits and letters; C also serves as the
// hidden and the deepest package.
const char kPackageA[] = "ZELKOVA_05007_0105_12071999_P_2ABCDEFG.EXE";
const char kPackageB[] = "ZELKOVA_50070_0200_01152001_B_1ABCDEFG.EXE";
const char kPackageC[] = "ZELKOVA_05007_0300_02282002_S_1ABCDEFG.EXE";

// The paths found, as stored on disk, sorted.
std::vector<std::string> SourcePaths(const std::vector<UpdateFileInfo>& found) {
  std::vector<std::string> paths;
  for (const UpdateFileInfo& f : found) paths.push_back(f.SourcePath);
  // Sorting makes the comparisons independent of the order in which folders list their entries.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(FindFiles, NestedFilesAreFoundUpperCasedWithTheirRealPathKept) {
  TempDir dir;
  const std::string root = dir.path();
  WriteFile(root + "/" + kPackageA, "12345");
  WriteFile(root + "/a/b/c/d/e/zelkova_50070_0200_01152001_b_1abcdefg.exe", "lower");
  WriteFile(root + "/.hidden/" + kPackageC, "");
  WriteFile(root + "/a/ZELKOVA_SHORT_NAME_OF_37_CHARACTERS.E", "");        // 37: too short
  WriteFile(root + "/a/ZELKOVA_05007_0105_12071999_P_2ABCDEFGH.EXE", "");  // 43: still found
  WriteFile(root + "/a/OTHER_05007_0105_12071999_P_2ABCDEFG.EXE", "");
  std::filesystem::create_directories(root + "/a/" + kPackageB);  // a folder is never a hit

  // The junk entry must vanish: true as last argument empties the list first. Four hits remain: A
  // at the root, the lower-case B five levels down, C in the hidden folder and the 43-character
  // name; the short name, the OTHER prefix and the folder named like B are not hits.
  std::vector<UpdateFileInfo> found{UpdateFileInfo{"junk", "JUNK", 1, 2.0, "P", "junk"}};
  FindUpdatePackages(*fs, found, root, true);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(SourcePaths(found), (std::vector<std::string>{
                                    root + "/.hidden/" + kPackageC,
                                    root + "/" + kPackageA,
                                    root + "/a/ZELKOVA_05007_0105_12071999_P_2ABCDEFGH.EXE",
                                    root + "/a/b/c/d/e/zelkova_50070_0200_01152001_b_1abcdefg.exe",
                                }));
  // FullPath joins the real folder with the upper-cased name, so for the lower-case B it ends in
  // upper case while SourcePath keeps the name found on disk.
  for (const UpdateFileInfo& f : found) {
    std::string folder = f.SourcePath.substr(0, f.SourcePath.rfind('/'));
    EXPECT_EQ(f.FullPath, folder + "/" + f.FileName);
    EXPECT_EQ(f.FileName, UpperCaseFileName(f.SourcePath.substr(folder.size() + 1)));
    // Both were written with five bytes, "12345" and "lower".
    if (f.FileName == kPackageA || f.FileName == kPackageB) {
      EXPECT_EQ(f.FileSize, 5);
    }
  }

  // Without clearing, a second search adds its hits after the first.
  FindFiles(*fs, found, "ZELKOVA_05007", root + "/a", 42);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[4].FileName, "ZELKOVA_05007_0105_12071999_P_2ABCDEFGH.EXE");
}

TEST(FindFiles, DepthFirstInListingOrder) {
  TempDir dir;
  WriteFile(dir.File("x/ZELKOVA_IN_X"), "");
  WriteFile(dir.File("x/y/ZELKOVA_IN_Y"), "");
  WriteFile(dir.File("x/y/z/ZELKOVA_IN_Z"), "");
  WriteFile(dir.File("x/ZELKOVA_IN_X_TOO"), "");
  std::vector<UpdateFileInfo> found;
  FindFiles(*fs, found, "ZELKOVA_", dir.path(), 1);
  ASSERT_EQ(found.size(), 4u);
  // Whatever order the listing gives, the files of a folder's sub-tree stand together.
  std::vector<std::string> names;
  for (const UpdateFileInfo& f : found) names.push_back(f.FileName);
  auto y = std::find(names.begin(), names.end(), "ZELKOVA_IN_Y");
  auto z = std::find(names.begin(), names.end(), "ZELKOVA_IN_Z");
  ASSERT_NE(y, names.end());
  // Z's folder lies inside Y's and holds nothing else, so in a depth-first walk no other hit can
  // fall between them.
  EXPECT_EQ(std::abs(static_cast<int>(z - y)), 1);
}

TEST(FindFiles, LinksAreNotEnteredAndLoopsEndEachPackageFoundOnce) {
  TempDir dir;
  TempDir outside;
  const std::string root = dir.path();
  WriteFile(root + "/a/" + kPackageA, "a");
  WriteFile(root + "/a/b/" + kPackageB, "b");
  WriteFile(outside.path() + "/" + kPackageC, "c");
  // These links loop back to a, to root and to / or lead out of the tree; a walk that entered them
  // would loop or report packages twice.
  symlink(".", (root + "/a/self").c_str());
  symlink("../..", (root + "/a/b/up").c_str());
  symlink("/", (root + "/a/b/root").c_str());
  symlink(outside.path().c_str(), (root + "/elsewhere").c_str());
  // A link to a package is the package; links to anything else, and special files, are not.
  symlink((root + "/a/" + kPackageA).c_str(),
          (root + "/ZELKOVA_77777_0105_12071999_P_2ABCDEFG.EXE").c_str());
  // A dangling link, a link to a folder and a pipe all carry package names but are not packages.
  symlink("/nonexistent", (root + "/ZELKOVA_66666_0105_12071999_P_2ABCDEFG.EXE").c_str());
  symlink(root.c_str(), (root + "/ZELKOVA_55555_0105_12071999_P_2ABCDEFG.EXE").c_str());
  ASSERT_EQ(mkfifo((root + "/ZELKOVA_44444_0105_12071999_P_2ABCDEFG.EXE").c_str(), 0644), 0);

  // Taken before the walk, so a descriptor it leaves open shows as a difference.
  int descriptors = OpenDescriptorCount();
  std::vector<UpdateFileInfo> found;
  FindUpdatePackages(*fs, found, root, true);
  // The link that resolves to a regular file is reported under its own path, so A's content is
  // found twice under two paths.
  EXPECT_EQ(SourcePaths(found), (std::vector<std::string>{
                                    root + "/ZELKOVA_77777_0105_12071999_P_2ABCDEFG.EXE",
                                    root + "/a/" + kPackageA,
                                    root + "/a/b/" + kPackageB,
                                }));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  // A link given as the folder to search is the technician's choice and is followed.
  FindUpdatePackages(*fs, found, root + "/elsewhere", true);
  // The list was emptied first; the only entry is C, with the path through the link kept.
  EXPECT_EQ(SourcePaths(found), (std::vector<std::string>{root + "/elsewhere/" + kPackageC}));
}

TEST(FindFiles, FoldersThatCannotBeReadArePassedOver) {
  TempDir dir;
  const std::string root = dir.path();
  WriteFile(root + "/open/" + kPackageA, "");
  WriteFile(root + "/locked/" + kPackageB, "");
  WriteFile(root + "/listonly/" + kPackageC, "");
  WriteFile(root + "/zz/" + kPackageC, "");
  // OpenToAll lets the unprivileged run reach the tree; then locked loses all rights and listonly
  // keeps read without search.
  OpenToAll(root);
  chmod((root + "/locked").c_str(), 0);
  chmod((root + "/listonly").c_str(), 0444);  // names readable, files not reachable
  // Runs without root's powers, which would pass over the permission bits.
  std::string result = RunUnprivileged([&] {
    std::vector<UpdateFileInfo> found;
    FindUpdatePackages(*fs, found, root, true);
    // A missing folder and a file given as the folder add nothing; false keeps the hits already
    // found.
    FindUpdatePackages(*fs, found, root + "/missing", false);
    FindUpdatePackages(*fs, found, root + "/open/" + kPackageA, false);  // a file, not a folder
    std::string out;
    for (const std::string& p : SourcePaths(found)) out += p + "\n";
    return out;
  });
  // Of the two copies of C only the one in zz is found, since listonly can be listed but its file
  // cannot be reached.
  EXPECT_EQ(result, root + "/open/" + kPackageA + "\n" + root + "/zz/" + kPackageC + "\n");
}

TEST(FindFiles, AVeryDeepTreeIsWalkedWithoutExhaustingStackOrDescriptors) {
  TempDir dir;
  // Declared after dir, so it is destroyed first and the chain is removed a level at a time before
  // TempDir removes the rest.
  struct Cleanup {
    std::string path;
    ~Cleanup() { RemoveDeepChain(path); }
  } cleanup{dir.path()};
  const int kDepth = 5000;
  ASSERT_TRUE(
      MakeDeepChain(dir.path(), kDepth, {{1, kPackageA}, {2500, kPackageB}, {kDepth, kPackageC}}));
  WriteFile(dir.File(std::string("z/") + kPackageA), "");
  int descriptors = OpenDescriptorCount();
  std::vector<UpdateFileInfo> found;
  {
    // Far fewer descriptors than levels.
    struct rlimit saved, few;
    // A soft limit of 256 descriptors against 5000 levels means the walk cannot keep one
    // descriptor open per level; the saved limit is restored right after.
    getrlimit(RLIMIT_NOFILE, &saved);
    few = saved;
    few.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &few);
    FindUpdatePackages(*fs, found, dir.path(), true);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  ASSERT_EQ(found.size(), 4u);
  size_t deepest = found.size();
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].FileName == kPackageC) deepest = i;
  }
  ASSERT_NE(deepest, found.size());
  // Worked: each level adds "/d", 2 characters, so 5000 levels add 10000, then one "/" and the
  // 42-character name.
  EXPECT_EQ(found[deepest].FullPath.size(), dir.path().size() + 2 * kDepth + 1 + 42);
  // Even a path longer than one system call takes can be read and imported.
  TempDir library;
  Error error;
  EXPECT_TRUE(CopyFileToDirectory(*fs, found[deepest].FullPath, library.path(),
                                  found[deepest].SourcePath, &error));
  // MakeDeepChain wrote "deep" into each package, so the copy must hold exactly those four bytes.
  EXPECT_EQ(library.Read(kPackageC), "deep");
}

}  // namespace
}  // namespace tiltdesk
