/*
 * Checks the real file system object against temporary folders: importing a package with
 * CopyFileToDirectory, the replacing copy beneath it, and the parsing of the kernel mount table.
 * Library sets up a folder lib holding an older package whose bytes include a NUL and control
 * bytes, so each failure case can prove the old file is left byte for byte and no stray name
 * appears beside it. Tests that depend on permission bits open the tree to all and run their calls
 * without root's powers. Modes are compared on the low nine bits only.
 */
#include "file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "temp_dir.h"
#include "tree_helpers.h"
#include "updates/dir_scan.h"

namespace tiltdesk {
namespace {

const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();

const char kPackage[] = "ZELKOVA_05007_0105_12071999_P_2ABCDEFG.EXE";

struct Library {
  Library() {
    WriteFile(dir.File("lib/" + std::string(kPackage)), old);
    // Mode 0755 on the old file, so a replacement with 0700 shows that the stored mode follows the
    // new source.
    chmod(dir.File("lib/" + std::string(kPackage)).c_str(), 0755);
  }
  std::string Lib() const { return dir.File("lib"); }
  std::string Stored() const { return ReadFile(dir.File("lib/" + std::string(kPackage))); }

  TempDir dir;
  // The NUL is appended as a single char and so stays inside the string; a copy that stopped at
  // the first NUL would not compare equal.
  const std::string old = std::string("old package ") + '\0' + "\x01\x02 kept byte for byte";
};

TEST(CopyFileToDirectory, ReplacesUnderTheUpperCasedNameAndLeavesTheSourceAlone) {
  Library l;
  // The source lies on disk under its lower-case name.
  const std::string source = l.dir.File("media/zelkova_05007_0105_12071999_p_2abcdefg.exe");
  const std::string content(300000, 'x');
  WriteFile(source, content);
  chmod(source.c_str(), 0700);
  struct stat before;
  ASSERT_EQ(stat(source.c_str(), &before), 0);

  const std::string fullPath = l.dir.File("media/") + kPackage;  // as the search reports it
  Error error;
  // On a case-sensitive file system the upper-cased path names nothing; the stored one is read.
  EXPECT_FALSE(CopyFileToDirectory(*fs, fullPath, l.Lib(), "", &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(l.Stored(), l.old);
  Error second;
  // Passing the path as found on disk lets the same call succeed.
  ASSERT_TRUE(CopyFileToDirectory(*fs, fullPath, l.Lib(), source, &second));
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(l.Stored(), content);
  // Still one name in lib, so no temporary file was left beside the package.
  EXPECT_EQ(NamesIn(l.Lib()), (std::vector<std::string>{kPackage}));
  struct stat stored;
  ASSERT_EQ(stat(l.dir.File("lib/" + std::string(kPackage)).c_str(), &stored), 0);
  EXPECT_EQ(stored.st_mode & 0777, 0700u);  // still runnable, never opened up to others

  // Same content, inode and modification time: the source was neither rewritten nor replaced.
  struct stat after;
  ASSERT_EQ(stat(source.c_str(), &after), 0);
  EXPECT_EQ(ReadFile(source), content);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(CopyFileToDirectory, APackageWithoutItsExecuteBitIsImportedRunnableByItsOwner) {
  // Downloads and media whose file system has no such bit give 0644 or 0600; the package must
  // run all the same. Others never gain write.
  struct Case {
    // Each expected mode gives the owner read, write and execute and keeps only read and execute
    // for group and others; example: 0666 gives 7 for the owner and 6 cut to 4 for the others, so
    // 0744.
    mode_t source, stored;
  } cases[] = {{0644, 0744}, {0600, 0700}, {0666, 0744}, {0755, 0755}, {0400, 0700}};
  for (const Case& c : cases) {
    Library l;
    const std::string source = l.dir.File("media/") + kPackage;
    WriteFile(source, "package");
    chmod(source.c_str(), c.source);
    Error error;
    // The source already carries the upper-case name, so it serves as both FullPath and stored
    // path.
    ASSERT_TRUE(CopyFileToDirectory(*fs, source, l.Lib(), source, &error)) << error.text;
    struct stat stored;
    ASSERT_EQ(stat(l.dir.File("lib/" + std::string(kPackage)).c_str(), &stored), 0);
    EXPECT_EQ(stored.st_mode & 0777, c.stored) << std::oct << c.source;
  }
}

TEST(CopyFileToDirectory, AFailedCopyLeavesTheOldPackageByteForByte) {
  // Each case names the errno the copy must report.
  struct Case {
    const char* what;
    int error;
  } cases[] = {
      {"write fails half way", EFBIG}, {"read fails", EIO},
      {"source missing", ENOENT},      {"source is a pipe", EINVAL},
      {"source is a folder", EISDIR},
  };
  for (const Case& c : cases) {
    Library l;
    const std::string what = c.what;
    std::filesystem::create_directories(l.dir.File("media"));
    std::string source = l.dir.File("media/") + kPackage;
    // One mebibyte against a 4096-byte write limit makes the write fail part way with EFBIG.
    if (what == "write fails half way") WriteFile(source, std::string(1 << 20, 'n'));
    if (what == "read fails") source = "/proc/self/mem";  // reading its first page fails
    if (what == "source is a pipe") {
      ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
    }
    if (what == "source is a folder") std::filesystem::create_directories(source);
    Error error;
    bool copied;
    {
      // The limit has its own scope, so it is lifted before the next case's Library writes its
      // package.
      WriteLimit limit(what == "write fails half way" ? 4096 : RLIM_INFINITY);
      // CopyFileReplacing is called directly onto the stored package's path.
      copied = fs->CopyFileReplacing(source, l.Lib() + "/" + kPackage, &error);
    }
    EXPECT_FALSE(copied) << what;
    EXPECT_EQ(error.code, c.error) << what;
    // Old bytes intact and no temporary name left in lib.
    EXPECT_EQ(l.Stored(), l.old) << what;
    EXPECT_EQ(NamesIn(l.Lib()), (std::vector<std::string>{kPackage})) << what;
  }
}

TEST(CopyFileToDirectory, DestinationThatCannotTakeTheCopy) {
  Library l;
  const std::string source = l.dir.File("media/") + kPackage;
  WriteFile(source, "new");
  Error error;
  // A destination folder that does not exist fails with ENOENT.
  EXPECT_FALSE(CopyFileToDirectory(*fs, source, l.dir.File("missing"), "", &error));
  EXPECT_EQ(error.code, ENOENT);

  // A folder in the way of the name stays as it is.
  std::filesystem::create_directories(l.dir.File("lib2/") + kPackage + "/inside");
  // Only a nonzero code is required here.
  EXPECT_FALSE(CopyFileToDirectory(*fs, source, l.dir.File("lib2"), "", &error));
  EXPECT_NE(error.code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(l.dir.File("lib2/") + kPackage + "/inside"));
  EXPECT_EQ(NamesIn(l.dir.File("lib2")), (std::vector<std::string>{kPackage}));

  // A library folder the user may not write to.
  OpenToAll(l.dir.path());
  // Read and search but no write on lib; the unprivileged run must fail with EACCES and leave the
  // old package.
  chmod(l.Lib().c_str(), 0555);
  std::string result = RunUnprivileged([&] {
    Error e;
    bool ok = CopyFileToDirectory(*fs, source, l.Lib(), "", &e);
    return std::string(ok ? "copied " : "failed ") + std::to_string(e.code);
  });
  EXPECT_EQ(result, "failed " + std::to_string(EACCES));
  EXPECT_EQ(l.Stored(), l.old);
}

TEST(MountTable, KeepsTheVolumesATechnicianPicksRemovableFirst) {
  const std::string table =
      "21 26 0:20 / /sys rw,nosuid - sysfs sysfs rw\n"
      "22 26 0:4 / /proc rw,nosuid - proc proc rw\n"
      "26 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "27 26 0:24 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
      "28 26 8:1 / /boot/efi rw shared:6 - vfat /dev/sda1 rw\n"
      "29 26 8:3 / /home rw shared:7 - ext4 /dev/sda3 rw\n"
      "30 22 0:30 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n"
      "31 26 0:31 / /dev/shm rw - tmpfs tmpfs rw\n"
      "40 27 8:17 / /run/media/tech/MARVOLT rw shared:9 - vfat /dev/sdb1 rw\n"
      "41 26 8:33 / /media/usb\\040stick rw shared:10 - exfat /dev/sdc1 rw\n"
      "42 26 259:1 / /data rw shared:11 master:3 - xfs /dev/nvme0n1p1 rw\n"
      "43 26 8:49 / /srv/card rw - vfat /dev/sdd1 rw\n"
      "44 26 0:40 / /tmp rw - tmpfs tmpfs rw\n"
      "45 26 8:65 / /mnt/old rw - ext4 /dev/sde1 rw\n"
      "46 26 0:41 / /mnt/old rw - tmpfs tmpfs rw\n"
      "47 26 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "broken line\n";
  // Only /srv/card, device 8:49, is called removable here, yet the mounts under /run/media and
  // /media and /mnt/old are expected as removable as well.
  auto removable = [](const std::string& device) { return device == "8:49"; };
  std::vector<MountedVolume> v = ParseMountTable(table, removable);
  std::vector<std::string> paths;
  std::vector<bool> flags;
  for (const MountedVolume& m : v) {
    paths.push_back(m.path);
    flags.push_back(m.removable);
  }
  // Removable volumes first, each group in table order; /sys, /proc, /run, /boot/efi, binfmt_misc,
  // /dev/shm, the squashfs mount and the broken line are dropped, the mountinfo escape \040
  // becomes a space and /mnt/old appears once.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/run/media/tech/MARVOLT", "/media/usb stick", "/srv/card",
                                      "/mnt/old", "/", "/home", "/data", "/tmp"}));
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, true, false, false, false, false}));
  EXPECT_EQ(v[1].fsType, "exfat");
  EXPECT_EQ(v[1].source, "/dev/sdc1");
  EXPECT_EQ(v[3].fsType, "tmpfs");  // the later mount hides the earlier one
}

TEST(MountTable, TheLiveTableHoldsOnlyFolders) {
  // Every volume path from the live table must name an existing folder.
  for (const MountedVolume& v : fs->MountedVolumes()) EXPECT_TRUE(fs->IsFolder(v.path)) << v.path;
}

}  // namespace
}  // namespace tiltdesk
