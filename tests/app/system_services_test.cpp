#include "system_services.h"

#include <fcntl.h>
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

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(AtomicWrite, NeverOpensWhatAlreadyLiesAtATemporaryName) {
  TempDir dir;
  const std::string path = dir.File("MRVOLTUM.INI");
  dir.Write("MRVOLTUM.INI", "old");
  dir.Write("precious", "keep me");
  // Links planted where the temporary file would go: one to a file someone else owns, one to a
  // file that does not exist yet and would be created through it.
  const std::string first = path + ".tmp-" + std::to_string(getpid());
  ASSERT_EQ(symlink(dir.File("precious").c_str(), first.c_str()), 0);
  ASSERT_EQ(symlink(dir.File("created").c_str(), (first + ".1").c_str()), 0);
  ASSERT_TRUE(fs->WriteFileAtomically(path, "new", nullptr));
  EXPECT_EQ(dir.Read("MRVOLTUM.INI"), "new");
  EXPECT_FALSE(IsLink(path));
  EXPECT_EQ(dir.Read("precious"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir.File("created")));
  EXPECT_TRUE(IsLink(first));
  EXPECT_TRUE(IsLink(first + ".1"));
}

TEST(ReadFile, TakesInAtMostOneByteMoreThanTheLimit) {
  TempDir dir;
  const size_t limit = 4096;
  dir.Write("at-limit", std::string(limit, 'a'));
  dir.Write("over-limit", std::string(limit + 1, 'b'));
  std::string content = "untouched";
  Error err;
  ASSERT_TRUE(fs->ReadFile(dir.File("at-limit"), &content, &err, limit));
  EXPECT_EQ(content, std::string(limit, 'a'));

  content = "untouched";
  EXPECT_FALSE(fs->ReadFile(dir.File("over-limit"), &content, &err, limit));
  EXPECT_EQ(err.code, EFBIG);
  EXPECT_FALSE(err.notFound);
  EXPECT_EQ(content, "untouched");

  // A pipe has no size to look at first: the read itself must stop. Its writer is gone, so a
  // read without a bound returns everything instead of hanging.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string chunk(1024, 'p');
  size_t queued = 0;
  while (write(fds[1], chunk.data(), chunk.size()) > 0) queued += chunk.size();
  close(fds[1]);
  ASSERT_GT(queued, limit + 1);
  err = Error();
  EXPECT_FALSE(fs->ReadFile("/proc/self/fd/" + std::to_string(fds[0]), &content, &err, limit));
  EXPECT_EQ(err.code, EFBIG);
  EXPECT_EQ(content, "untouched");
  char rest[8192];
  size_t left = 0;
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  for (ssize_t n; (n = read(fds[0], rest, sizeof rest)) > 0;) left += static_cast<size_t>(n);
  close(fds[0]);
  EXPECT_EQ(left, queued - (limit + 1)) << "read more than one byte past the limit";
}

}  // namespace
}  // namespace tiltdesk
