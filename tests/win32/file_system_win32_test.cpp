// The Windows file system layer on the real system calls: the tree walk and its reparse points,
// whole-file reads with a limit, the atomic replace and the import copy, and the drive list.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "file_system.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

using Found = std::tuple<std::string, std::string, uint32_t>;

std::vector<Found> WalkAll(FileSystem& fs, const std::string& root) {
  std::vector<Found> found;
  // The filter rejects names starting with 's'. Only file names pass through it: skipped.bin is
  // never reported, yet the folder sub in the link test is still entered.
  fs.WalkFileTree(
      root, [](const char* name, size_t) { return name[0] != 's'; },
      [&](const std::string& folder, const std::string& name, uint32_t size) {
        found.emplace_back(folder, name, size);
      });
  return found;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(Win32FileSystem, WalkJoinsWithBackslashesAndFinishesEachFolderFirst) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("a\\b"));
  dir.Write("a\\b\\deep.bin", "12345");
  dir.Write("a\\one.bin", "1");
  dir.Write("a\\skipped.bin", "not wanted");
  dir.Write("top.bin", "");
  auto fs = MakeRealFileSystem();
  // A root with or without a trailing backslash must give the same folder texts, each joined with
  // single backslashes; the empty top.bin is reported with size 0.
  for (const std::string& root : {dir.path(), dir.path() + "\\"}) {
    std::vector<Found> found = WalkAll(*fs, root);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<Found>{{dir.path(), "top.bin", 0},
                                         {dir.path() + "\\a", "one.bin", 1},
                                         {dir.path() + "\\a\\b", "deep.bin", 5}}))
        << "root " << root;
  }
  // Depth first: everything below a folder comes before its parent's later entries, so the
  // folder texts never go back down to one left before.
  std::vector<Found> order = WalkAll(*fs, dir.path());
  // A stack of the folders on the current path: a new folder must not be one already on the stack,
  // and stack entries that do not prefix it are popped first.
  std::vector<std::string> left;
  for (const Found& f : order) {
    const std::string& folder = std::get<0>(f);
    EXPECT_EQ(std::find(left.begin(), left.end(), folder), left.end()) << folder;
    while (!left.empty() && folder.compare(0, left.back().size(), left.back()) != 0) {
      left.pop_back();
    }
    if (left.empty() || left.back() != folder) left.push_back(folder);
  }
}

TEST(Win32FileSystem, WalkOfAMissingRootOrAFileFindsNothing) {
  TempDir dir;
  dir.Write("plain.bin", "x");
  auto fs = MakeRealFileSystem();
  // A missing root, a plain file used as a root, and an empty string each report nothing.
  EXPECT_TRUE(WalkAll(*fs, dir.File("missing")).empty());
  EXPECT_TRUE(WalkAll(*fs, dir.File("plain.bin")).empty());
  EXPECT_TRUE(WalkAll(*fs, "").empty());
}

// A folder link back to the root: followed, the walk would find the file again and again.
TEST(Win32FileSystem, WalkNeverEntersFolderLinks) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("sub"));
  dir.Write("sub\\once.bin", "x");
  std::string link = dir.File("sub\\loop");
  // Skipped when the folder link cannot be made, or when it exists but is not a reparse point.
  if (!CreateSymbolicLinkA(link.c_str(), dir.path().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no folder links on this system (error " << GetLastError() << ")";
  }
  auto fs = MakeRealFileSystem();
  EXPECT_EQ(WalkAll(*fs, dir.path()), (std::vector<Found>{{dir.File("sub"), "once.bin", 1}}));
  // A folder link is removed with RemoveDirectoryA, which deletes the link rather than the folder
  // it points to.
  RemoveDirectoryA(link.c_str());
}

TEST(Win32FileSystem, ReadTellsMissingFilesAndKeepsToTheLimit) {
  TempDir dir;
  dir.Write("five.txt", "12345");
  auto fs = MakeRealFileSystem();
  std::string content = "before";
  Error err;
  // A missing file and a missing folder both set notFound and put the path in the error text.
  for (const std::string& missing : {dir.File("none.txt"), dir.File("nofolder\\x.txt")}) {
    err = Error{};
    EXPECT_FALSE(fs->ReadFile(missing, &content, &err));
    EXPECT_TRUE(err.notFound) << missing;
    EXPECT_NE(err.text.find(missing), std::string::npos) << err.text;
  }
  EXPECT_TRUE(fs->ReadFile(dir.File("five.txt"), &content, &err, 5));
  EXPECT_EQ(content, "12345");
  content = "before";
  err = Error{};
  // The 5-byte file passes a limit of 5 but fails a limit of 4 with EFBIG, and then the output
  // string keeps its old value.
  EXPECT_FALSE(fs->ReadFile(dir.File("five.txt"), &content, &err, 4));
  EXPECT_EQ(err.code, EFBIG);
  EXPECT_FALSE(err.notFound);
  EXPECT_EQ(content, "before");
}

TEST(Win32FileSystem, AtomicWriteReplacesLeavesNothingBesideAndSparesReadOnlyFiles) {
  TempDir dir;
  auto fs = MakeRealFileSystem();
  Error err;
  ASSERT_TRUE(fs->WriteFileAtomically(dir.File("a.ini"), "first", &err)) << err.text;
  ASSERT_TRUE(fs->WriteFileAtomically(dir.File("a.ini"), "second\r\n", &err)) << err.text;
  EXPECT_EQ(dir.Read("a.ini"), "second\r\n");
  // The two replacements leave only a.ini in the folder.
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"a.ini"});

  dir.Write("locked.ini", "kept");
  SetFileAttributesA(dir.File("locked.ini").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(fs->WriteFileAtomically(dir.File("locked.ini"), "new", &err));
  // This code is a Win32 error value, not an errno.
  EXPECT_EQ(err.code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.Read("locked.ini"), "kept");
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"a.ini", "locked.ini"}));

  EXPECT_FALSE(fs->WriteFileAtomically(dir.File("nofolder\\b.ini"), "x", &err));
  EXPECT_TRUE(err.notFound);
}

TEST(Win32FileSystem, CopyReplacesAndAFailedCopyLeavesTheOldFileAlone) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("in"));
  std::string big(300 * 1024, 'p');  // more than one buffer of the copy
  dir.Write("pkg.exe", big);
  dir.Write("in\\pkg.exe", "old package");
  auto fs = MakeRealFileSystem();
  Error err;
  ASSERT_TRUE(fs->CopyFileReplacing(dir.File("pkg.exe"), dir.File("in\\pkg.exe"), &err))
      << err.text;
  EXPECT_EQ(dir.Read("in\\pkg.exe"), big);
  EXPECT_EQ(dir.Read("pkg.exe"), big);

  dir.Write("in\\pkg.exe", "old package");
  struct Case {
    std::string source;
    bool notFound;
  };
  // A missing source sets notFound; a folder as source fails with some other nonzero code. Either
  // way the old target and the folder's listing stay unchanged.
  for (const Case& c : {Case{dir.File("missing.exe"), true}, Case{dir.File("in"), false}}) {
    err = Error{};
    EXPECT_FALSE(fs->CopyFileReplacing(c.source, dir.File("in\\pkg.exe"), &err)) << c.source;
    EXPECT_EQ(err.notFound, c.notFound) << c.source;
    EXPECT_NE(err.code, 0) << c.source;
    EXPECT_EQ(dir.Read("in\\pkg.exe"), "old package") << c.source;
    EXPECT_EQ(NamesIn(dir.File("in")), std::set<std::string>{"pkg.exe"}) << c.source;
  }
}

TEST(Win32FileSystem, CopyFromReadOnlyMediaGivesAFileThatCanBeReplacedAndDeleted) {
  TempDir dir;
  dir.Write("cd.exe", "from a disc");
  SetFileAttributesA(dir.File("cd.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  auto fs = MakeRealFileSystem();
  Error err;
  ASSERT_TRUE(fs->CopyFileReplacing(dir.File("cd.exe"), dir.File("copy.exe"), &err)) << err.text;
  // Copying over the first copy succeeds, and so does deleting it, so the copy does not keep the
  // source's read-only attribute.
  ASSERT_TRUE(fs->CopyFileReplacing(dir.File("cd.exe"), dir.File("copy.exe"), &err)) << err.text;
  EXPECT_TRUE(fs->DeleteFile(dir.File("copy.exe"), &err)) << err.text;
  // A second delete finds nothing and reports notFound.
  EXPECT_FALSE(fs->DeleteFile(dir.File("copy.exe"), &err));
  EXPECT_TRUE(err.notFound);
}

TEST(Win32FileSystem, FreeSpaceForFoldersAndFiles) {
  TempDir dir;
  dir.Write("f.bin", "x");
  auto fs = MakeRealFileSystem();
  // A folder, the same folder with a trailing backslash, and a file each report free space above
  // zero.
  for (const std::string& path : {dir.path(), dir.path() + "\\", dir.File("f.bin")}) {
    uint64_t bytes = 0;
    Error err;
    EXPECT_TRUE(fs->FreeSpace(path, &bytes, &err)) << path << ": " << err.text;
    EXPECT_GT(bytes, 0u) << path;
  }
  uint64_t bytes = 0;
  // Error output may be null, and a drive that does not exist fails.
  EXPECT_FALSE(fs->FreeSpace("Q:\\no\\such\\folder", &bytes, nullptr));
}

TEST(Win32FileSystem, DrivesAreRootFoldersWithRemovableOnesFirst) {
  auto fs = MakeRealFileSystem();
  std::vector<MountedVolume> volumes = fs->MountedVolumes();
  ASSERT_FALSE(volumes.empty());
  bool fixedSeen = false;
  for (const MountedVolume& v : volumes) {
    // Each entry is a drive root of the form letter, colon, backslash.
    ASSERT_EQ(v.path.size(), 3u) << v.path;
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(v.path[0]))) << v.path;
    EXPECT_EQ(v.path.substr(1), ":\\");
    // Once a non-removable drive has been seen, no removable one may follow.
    EXPECT_FALSE(v.removable && fixedSeen) << v.path << " after a fixed drive";
    fixedSeen = fixedSeen || !v.removable;
  }
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 2u);
  // The system drive is found by comparing drive letters case-insensitively with the first letter
  // of the Windows folder.
  auto system = std::find_if(volumes.begin(), volumes.end(), [&](const MountedVolume& v) {
    return std::toupper(static_cast<unsigned char>(v.path[0])) ==
           std::toupper(static_cast<unsigned char>(windows[0]));
  });
  ASSERT_NE(system, volumes.end()) << "no entry for the system drive " << windows[0];
  EXPECT_TRUE(fs->IsFolder(system->path));
  EXPECT_FALSE(system->removable);
}

TEST(Win32FileSystem, BelowNeedsASeparatorAfterTheFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool below;
  };
  // Below needs a separator after the folder, and '/' counts as one: TILT2 is not below TILT, and
  // a folder is not below itself. "C:" holds "C:\X", and a different drive letter never matches.
  for (const Case& c :
       {Case{"C:\\TILT\\A.EXE", "C:\\TILT", true}, Case{"C:\\TILT/A.EXE", "C:\\TILT", true},
        Case{"C:\\TILT2\\A.EXE", "C:\\TILT", false}, Case{"C:\\TILT", "C:\\TILT", false},
        Case{"C:\\X", "C:", true}, Case{"D:\\TILT\\A.EXE", "C:\\TILT", false}}) {
    EXPECT_EQ(IsBelow(c.path, c.folder), c.below) << c.path << " in " << c.folder;
  }
  EXPECT_STREQ(kPathSeparator, "\\");
}

}  // namespace
}  // namespace tiltdesk
