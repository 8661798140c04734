/*
 * Tests IniFile, which reads and writes sections and keys through the FileSystem interface, either
 * the real one over a TempDir or VirtualFileSystem, which counts reads and writes and can mark
 * files unreadable. Reads return the copied length and fall back to the default when the file,
 * section or key is missing. Writes rewrite only the one key line, or append the key or the
 * section when absent, and refuse rather than replace a file that exists but cannot be read or is
 * over kMaxFileBytes. Permission cases run under RunUnprivileged so that the mode bits really
 * bite.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "file_system.h"
#include "temp_dir.h"
#include "unprivileged.h"
#include "virtual_file_system.h"

namespace tiltdesk {
namespace {

// One real file system is shared by every test in this file.
const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  TempDir dir;
  // Section and key names match regardless of case, spaces around keys and values are trimmed, and
  // the quotes around a value are stripped.
  dir.Write("s.ini",
            "; comment\r\n[Other]\r\nCOMSPEED=1\r\n[mrvoltum]\r\n  comspeed =  57600  \r\n"
            "Quoted=\"a b\"\r\nEmpty=\r\nPort= -1x\r\n[MRVOLTUM]\r\nLATE=ignored\r\n");
  IniFile ini(*fs, dir.File("s.ini"));
  std::string v;
  // The return value is the length copied: 5 for "57600".
  EXPECT_EQ(ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &v), 5);
  EXPECT_EQ(v, "57600");
  EXPECT_EQ(ini.GetString("MRVOLTUM", "Quoted", "", 20, &v), 3);
  EXPECT_EQ(v, "a b");
  EXPECT_EQ(ini.GetString("MRVOLTUM", "MISSING", "115200", 20, &v), 6);
  EXPECT_EQ(v, "115200");
  // Only the first section of a name counts.
  EXPECT_EQ(ini.GetString("MRVOLTUM", "LATE", "d", 20, &v), 1);
  // The buffer size cuts the value.
  EXPECT_EQ(ini.GetString("MRVOLTUM", "COMSPEED", "", 4, &v), 3);
  // A size of 4 leaves room for only three characters, as if one place were kept for a terminating
  // null.
  EXPECT_EQ(v, "576");
  // GetInt takes the leading number of " -1x"; an empty value falls back to the default, but the
  // quoted "a b" gives 0 rather than the default.
  EXPECT_EQ(ini.GetInt("MRVOLTUM", "Port", 1), -1);
  EXPECT_EQ(ini.GetInt("MRVOLTUM", "Empty", 7), 7);
  EXPECT_EQ(ini.GetInt("MRVOLTUM", "Missing", 7), 7);
  EXPECT_EQ(ini.GetInt("MRVOLTUM", "Quoted", 7), 0);
  // A missing section also gives the default.
  EXPECT_EQ(ini.GetInt("Nowhere", "COMSPEED", 3), 3);
}

TEST(IniFile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  TempDir dir;
  IniFile ini(*fs, dir.File("MRVOLTUM.INI"));
  std::string v;
  EXPECT_EQ(ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &v), 6);
  EXPECT_EQ(ini.GetInt("MRVOLTUM", "COMPORT", 1), 1);
  ASSERT_TRUE(ini.WriteString("MRVOLTUM", "COMPORT", "2"));
  // A created file uses CRLF line ends.
  EXPECT_EQ(dir.Read("MRVOLTUM.INI"), "[MRVOLTUM]\r\nCOMPORT=2\r\n");
  ASSERT_TRUE(ini.WriteString("MRVOLTUM", "COMSPEED", "9600"));
  // The second key is added at the end of the existing section, not in a new one.
  EXPECT_EQ(dir.Read("MRVOLTUM.INI"), "[MRVOLTUM]\r\nCOMPORT=2\r\nCOMSPEED=9600\r\n");
}

TEST(IniFile, WritesKeepEveryOtherLineAsItWas) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"replace in place, other sections and comments kept",
       "; tech notes\n[Shop]\nOwner=Ann\n\n[MRVOLTUM]\nCOMPORT=1\nCOMSPEED=300\n\n[Tail]\nx=1\n",
       "; tech notes\n[Shop]\nOwner=Ann\n\n[MRVOLTUM]\nCOMPORT=1\nCOMSPEED=9600\n\n[Tail]\nx=1\n"},
      {"key added after the section's last line, before the blank separator",
       "[MRVOLTUM]\r\nCOMPORT=2\r\n\r\n[Tail]\r\nx=1\r\n",
       "[MRVOLTUM]\r\nCOMPORT=2\r\nCOMSPEED=9600\r\n\r\n[Tail]\r\nx=1\r\n"},
      {"section appended to a file without a final line break", "[Shop]\nOwner=Ann",
       "[Shop]\nOwner=Ann\n[MRVOLTUM]\nCOMSPEED=9600\n"},
      {"case-insensitive match keeps the stored key's spelling", "[mrvoltum]\ncomspeed = 1\n",
       "[mrvoltum]\ncomspeed=9600\n"},
      {"garbled bytes elsewhere survive", "\x01\xff\xfe garbage\n[MRVOLTUM\n=x\n",
       "\x01\xff\xfe garbage\n[MRVOLTUM\n=x\n[MRVOLTUM]\nCOMSPEED=9600\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("s.ini", c.before);
    IniFile ini(*fs, dir.File("s.ini"));
    ASSERT_TRUE(ini.WriteString("MRVOLTUM", "COMSPEED", "9600")) << c.name;
    EXPECT_EQ(dir.Read("s.ini"), c.after) << c.name;
  }
}

// A write-only file cannot be read, so the read gives the default 115200, and the write is refused
// because the file exists.
TEST(IniFile, ReadOnlyOrUnreadableFileOrFolderLeavesTheFileUntouched) {
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    const char* result;
  } cases[] = {
      {"read-only folder", 0555, 0644, "57600 refused"},
      {"read-only file in a writable folder", 0777, 0444, "57600 refused"},
      // It exists, so it is not created afresh: the technician's other lines would be lost.
      {"write-only file in a writable folder", 0777, 0222, "115200 refused"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("s.ini", "[MRVOLTUM]\nCOMSPEED=57600\n");
    // The file's mode is set before the folder's, while the folder is still writable by the owner.
    chmod(dir.File("s.ini").c_str(), c.fileMode);
    chmod(dir.path().c_str(), c.folderMode);
    std::string path = dir.File("s.ini");
    // The lambda runs without privileges that would ignore the mode bits and hands back its result
    // as text.
    std::string result = RunUnprivileged([&] {
      IniFile ini(*fs, path);
      std::string value;
      ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &value);
      return value + (ini.WriteString("MRVOLTUM", "COMSPEED", "9600") ? " written" : " refused");
    });
    // The folder is opened again so that the checks below and TempDir's cleanup can reach the
    // file.
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(dir.Read("s.ini"), "[MRVOLTUM]\nCOMSPEED=57600\n") << c.name;
  }
}

TEST(IniFile, OnlyAMissingFileIsCreatedAndEachOperationReadsOnce) {
  const std::string path = "/install/MRVOLTUM.INI";
  const std::string stored = "[Shop]\r\nOwner=Ann\r\n[MRVOLTUM]\r\nCOMSPEED=57600\r\nCOMPORT=2\r\n";
  struct Case {
    const char* name;
    std::function<void(VirtualFileSystem&)> setUp;
    std::string speed;
    int port;
    bool written;
  } cases[] = {
      {"missing", [](VirtualFileSystem&) {}, "115200", 1, true},
      {"readable", [&](VirtualFileSystem& vfs) { vfs.Write(path, stored); }, "57600", 2, true},
      {"exists but cannot be read",
       [&](VirtualFileSystem& vfs) {
         vfs.Write(path, stored);
         vfs.unreadable.insert(path);
       },
       "115200", 1, false},
      {"longer than a settings file can be",
       [&](VirtualFileSystem& vfs) {
         // The appended comment alone is kMaxFileBytes long, so the file is surely over the limit.
         vfs.Write(path, stored + "; " + std::string(IniFile::kMaxFileBytes, 'x') + "\r\n");
       },
       "115200", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualFileSystem vfs;
    c.setUp(vfs);
    const std::map<std::string, std::string> before = vfs.files;
    IniFile ini(vfs, path);
    std::string speed;
    ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &speed);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(ini.GetInt("MRVOLTUM", "COMPORT", 1), c.port);
    EXPECT_EQ(ini.WriteString("MRVOLTUM", "COMSPEED", "9600"), c.written);
    // Three operations, three reads: each of GetString, GetInt and WriteString reads the file
    // exactly once.
    EXPECT_EQ(vfs.reads, 3);
    if (c.written) {
      EXPECT_EQ(vfs.writes, 1);
    } else {
      EXPECT_EQ(vfs.writes, 0);
      // A refused write leaves every stored file exactly as it was.
      EXPECT_EQ(vfs.files, before);
    }
  }
}

TEST(IniFile, AnOverlongFileIsNeitherTakenInNorReplaced) {
  TempDir dir;
  const std::string path = dir.File("MRVOLTUM.INI");
  const std::string head = "[MRVOLTUM]\r\nCOMSPEED=57600\r\n";
  dir.Write("MRVOLTUM.INI", head);
  // A hundred mebibytes that take no room on disk.
  const off_t size = 100 << 20;
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  IniFile ini(*fs, path);
  std::string v;
  EXPECT_EQ(ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &v), 6);
  EXPECT_EQ(v, "115200");
  EXPECT_FALSE(ini.WriteString("MRVOLTUM", "COMSPEED", "9600"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The unchanged size and head below prove the file was not replaced.
  EXPECT_EQ(st.st_size, size);
  std::ifstream in(path, std::ios::binary);
  std::string start(head.size(), '\0');
  in.read(&start[0], static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, head);
}

TEST(IniFile, WritesThroughALinkToTheFileItLeadsTo) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("shared").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("install").c_str(), 0700), 0);
  dir.Write("shared/settings.ini", "[Shop]\nOwner=Ann\n[MRVOLTUM]\nCOMSPEED=57600\n");
  const std::string link = dir.File("install/MRVOLTUM.INI");
  // The link points by a relative path, so the write must resolve it against the link's folder.
  ASSERT_EQ(symlink("../shared/settings.ini", link.c_str()), 0);
  IniFile ini(*fs, link);
  std::string v;
  ini.GetString("MRVOLTUM", "COMSPEED", "115200", 20, &v);
  EXPECT_EQ(v, "57600");
  ASSERT_TRUE(ini.WriteString("MRVOLTUM", "COMSPEED", "9600"));
  EXPECT_EQ(dir.Read("shared/settings.ini"), "[Shop]\nOwner=Ann\n[MRVOLTUM]\nCOMSPEED=9600\n");
  // The link is still the link, and nothing else is left in either folder.
  char target[256] = {};
  // readlink adds no terminating null; the zeroed buffer and the size minus one keep the result a
  // proper string.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "../shared/settings.ini");
  for (const char* folder : {"shared", "install"}) {
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(folder))) {
      (void)e;
      ++entries;
    }
    // One entry per folder means the write left no temporary file behind and did not replace the
    // link.
    EXPECT_EQ(entries, 1) << folder;
  }
}

TEST(IniFile, WriteToAMissingFolderFailsCleanly) {
  TempDir dir;
  IniFile ini(*fs, dir.File("no/such/folder/s.ini"));
  // The write fails rather than creating the missing folders.
  EXPECT_FALSE(ini.WriteString("MRVOLTUM", "COMSPEED", "9600"));
}

}  // namespace
}  // namespace tiltdesk
