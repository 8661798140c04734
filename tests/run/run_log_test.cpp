// The record of update runs: one file per run beside the settings file, the newest kept.
#include "run/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Gathers the bare file names in a set, so the checks do not depend on directory order.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The settings file's folder is taken with either path separator, and a bare name gives a relative
// "logs".
TEST(RunLog, TheFolderIsBesideTheSettingsFile) {
  EXPECT_EQ(RunLog::FolderFor("/home/tech/.local/share/tiltdesk/MRVOLTUM.INI"),
            "/home/tech/.local/share/tiltdesk/logs");
  EXPECT_EQ(RunLog::FolderFor("C:\\Marvolt\\MRVOLTUM.INI"), "C:\\Marvolt\\logs");
  EXPECT_EQ(RunLog::FolderFor("MRVOLTUM.INI"), "logs");
}

// 104 old names run from 20200101 to 20200204 and sort as text. With the two new runs there are
// 106 records, so keeping 100 drops the six oldest (0101 to 0106). The extra name counted is
// notes.txt.
TEST(RunLog, EachRunHasItsOwnFileAndOnlyTheNewestHundredStay) {
  TempDir dir;
  const std::string logs = dir.File("logs");
  std::filesystem::create_directories(logs);
  // 104 older runs and a file of someone else's, which is never touched.
  for (int i = 0; i < 104; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "logs/run-2020%04d-120000.log", 101 + i);
    dir.Write(name, "old");
  }
  dir.Write("logs/notes.txt", "mine");

  const std::time_t now = std::time(nullptr);
  RunLog log;
  ASSERT_TRUE(log.Start(logs, now));
  const std::string first = log.Path();
  log.Line("Machine before: game 50120, version 1.10");
  log.Output("romburn: writing\nromburn: no end");
  log.Event(now, "Exit code 5");
  // The second Start must get a fresh name. It also closes the first record: that record's "Run
  // ended" line comes from this call, not from End.
  ASSERT_TRUE(log.Start(logs, now));  // a second run within the same second
  EXPECT_NE(log.Path(), first);
  log.End(now);
  EXPECT_FALSE(log.Active());
  log.Line("after the end: nowhere");

  std::set<std::string> names = NamesIn(logs);
  EXPECT_EQ(names.size(), RunLog::kKeptRuns + 1);
  EXPECT_TRUE(names.count("notes.txt"));
  EXPECT_FALSE(names.count("run-20200106-120000.log"));  // the six oldest went
  EXPECT_TRUE(names.count("run-20200107-120000.log"));
  EXPECT_TRUE(names.count(std::filesystem::path(first).filename().string()));

  const std::string text = dir.Read("logs/" + std::filesystem::path(first).filename().string());
  // Output is framed by markers, and an event line is its time text, two spaces and the words.
  EXPECT_EQ(text,
            "Machine before: game 50120, version 1.10\n"
            "----- output -----\nromburn: writing\nromburn: no end\n"
            "----- end of output -----\n" +
                RunLog::TimeText(now) + "  Exit code 5\n" + "Run ended " + RunLog::TimeText(now) +
                "\n");
}

// A plain file named logs blocks the folder. Start fails with an empty path, and later Line and
// End calls must do nothing.
TEST(RunLog, AFolderThatCannotBeMadeLeavesTheRunWithoutARecord) {
  TempDir dir;
  dir.Write("logs", "a file where the folder goes");
  RunLog log;
  EXPECT_FALSE(log.Start(dir.File("logs"), std::time(nullptr)));
  EXPECT_EQ(log.Path(), "");
  log.Line("nothing happens");
  log.End(std::time(nullptr));
}

}  // namespace
}  // namespace tiltdesk
