#include "system_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file_system.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

const std::unique_ptr<FileSystem> fs = MakeRealFileSystem();

TEST(SingleInstance, SecondCopyIsSeenUntilTheFirstEnds) {
  TempDir dir;
  auto first = MakeRealSystemServices(dir.path());
  EXPECT_FALSE(first->PreviousInstanceRunning());
  EXPECT_FALSE(first->PreviousInstanceRunning()) << "asking again is not a second copy";
  {
    auto second = MakeRealSystemServices(dir.path());
    EXPECT_TRUE(second->PreviousInstanceRunning());
  }
  first.reset();
  auto third = MakeRealSystemServices(dir.path());
  EXPECT_FALSE(third->PreviousInstanceRunning());
}

TEST(AtomicWrite, ReplacesWholeFilesAndKeepsTheirPermissions) {
  TempDir dir;
  std::string path = dir.File("f.ini");
  ASSERT_TRUE(fs->WriteFileAtomically(path, "one", nullptr));
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(fs->WriteFileAtomically(path, "two\r\n", nullptr));
  std::string content;
  ASSERT_TRUE(fs->ReadFile(path, &content, nullptr));
  EXPECT_EQ(content, "two\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tiltdesk
