/*
 * Tests the update library behind the main form. It checks the scan that copies package files from
 * a chosen folder into the program's folder, the update list filled for the connected game, the
 * new-version notice, list selection and parts options, the drive list, the clean-up on unload,
 * and the command-line scan and list. Most tests build a ShopT: a temporary disk holding the
 * program folder, plus a form wired to a scripted host, system services, a serial port and a file
 * system that records deletes. Files are placed with Put, then Scan or SearchAndFillUpdateList
 * runs, and the list box, status text, host messages and files are checked. Other tests build the
 * form over an in-memory VirtualFileSystem so they control the order names arrive in, or the
 * walk's progress calls.
 */
#include "updates/update_library.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/main_form.h"
#include "cli/cli.h"
#include "fakes.h"
#include "pseudo_terminal.h"
#include "quick_connect.h"
#include "scripted_host.h"
#include "temp_dir.h"
#include "tree_helpers.h"
#include "updates/package_name.h"
#include "virtual_file_system.h"

namespace tiltdesk {
namespace {

// A package name for a game, version, date, parts letter and program-version digit.
std::string Package(const std::string& game, const std::string& version, const std::string& date,
                    char parts, char digit) {
  // Worked example: Package("05007", "0105", "12071999", 'P', '1') gives
  // ZELKOVA_05007_0105_12071999_P_1ABCDEFG.EXE, 42 characters, which is why one extra letter makes
  // the 43-character name a later test rejects.
  return "ZELKOVA_" + game + "_" + version + "_" + date + "_" + parts + "_" + digit + "ABCDEFG.EXE";
}

// A shop computer: the program's folder shop/tiltdesk, and the rest of the disk around it.
template <class Host = ScriptedHost>
struct ShopT {
  // The program folder must exist and be the current directory before LoadProgramState, since the
  // library is the folder the form starts in.
  ShopT() {
    std::filesystem::create_directories(install);
    system.currentDir = install;
    form.LoadProgramState();
    // Set after loading so every test lists game 5007; names spell it 05007, and the UpdateList
    // tests show the match is by number.
    m.ConnectedGame.Number = 5007;
  }
  // Writes the file below the temporary root, creating its folders, and returns the full path so
  // Unload tests can compare it with recorded deletes.
  std::string Put(const std::string& relative, const std::string& content = "pkg") {
    WriteFile(dir.File(relative), content);
    return dir.File(relative);
  }
  std::vector<std::string> Items() const { return form.ui()("UpdateListBox").items; }
  // The scan fills the list in walk order, so tests that do not pin that order compare sorted
  // copies.
  std::vector<std::string> SortedItems() const {
    std::vector<std::string> items = Items();
    std::sort(items.begin(), items.end());
    return items;
  }
  // AddDriveFolder also makes the folder the selected drive (DriveList checks this), so the click
  // that follows scans exactly that folder.
  void Scan(const std::string& relative) {
    form.updates().AddDriveFolder(dir.File(relative));
    form.ScanButton_Click();
  }
  // Update takes clicks only with a machine connected: game 5007 over the stand-in port.
  void Connect() {
    // The port number is set before connecting; the connect then talks to the serial port, which
    // answers as game 5007 at 1.00.
    m.CommPortNumber = 1;
    ConnectToAnsweringConsole(form, serial, "5007", "1.00");
  }

  // Declared first: install's initializer calls dir.File, and members are built in declaration
  // order.
  TempDir dir;
  std::string install = dir.File("shop/tiltdesk");
  MainModule m;
  Host host;
  FakeSystemServices system;
  FakeSerialPort serial;
  DeleteRecordingFileSystem fs;
  // Declared last so the references it takes to m, host, system, serial and fs point at members
  // that are already built.
  MainForm form{m, {host, system, serial, fs}};
};
using Shop = ShopT<>;

// One scan of the whole shop tree: packages at any depth are copied in once each, a lower-case
// name is stored upper-cased, two folder links that loop back must not cause repeats, wrong-length
// names are ignored, and files already in the library stay where they are.
TEST(ScanButton, ImportsEachPackageOnceUpperCasedAndListsTheConnectedGame) {
  Shop s;
  s.Put("shop/usb/games/" + Package("05007", "0105", "12071999", 'P', '1'), "A");
  s.Put("shop/usb/deep/er/zelkova_05007_0200_01152001_b_1abcdefg.exe", "B");
  s.Put("shop/usb/loop/" + Package("05007", "0300", "02282002", 'S', '0'), "C");
  // This link points back to usb, and the next one to shop, which holds the library itself; a walk
  // that followed either would meet the same packages again.
  symlink("..", s.dir.File("shop/usb/loop/again").c_str());
  symlink(s.dir.File("shop").c_str(), s.dir.File("shop/usb/loop/shop").c_str());
  // A package of another game is still copied in (it appears in NamesIn) but never listed.
  s.Put("shop/usb/" + Package("50070", "0100", "03031999", 'P', '9'), "D");  // another game
  s.Put("shop/usb/ZELKOVA_05007_0105_12071999_P_1ABCDEFGH.EXE");             // 43 characters
  s.Put("shop/usb/zelkova_05007_short.exe");
  // A folder whose name begins like the program's folder is not inside it.
  s.Put("shop/tiltdesk2/" + Package("05007", "0400", "04041999", 'P', '1'), "F");
  // Already in the library: the scan must not copy it onto itself, so its content stays "in
  // library".
  s.Put("shop/tiltdesk/" + Package("05007", "0001", "05051999", 'B', '0'), "in library");
  // Below the library: not moved up, yet listed, so listing searches the library's subfolders too.
  s.Put("shop/tiltdesk/sub/" + Package("05007", "0500", "06061999", 'S', '0'), "below library");

  s.Scan("shop");
  EXPECT_EQ(NamesIn(s.install), (std::vector<std::string>{
                                    Package("05007", "0001", "05051999", 'B', '0'),
                                    Package("05007", "0105", "12071999", 'P', '1'),
                                    "ZELKOVA_05007_0200_01152001_B_1ABCDEFG.EXE",
                                    Package("05007", "0300", "02282002", 'S', '0'),
                                    Package("05007", "0400", "04041999", 'P', '1'),
                                    Package("50070", "0100", "03031999", 'P', '9'),
                                    "sub",
                                }));
  // The lower-case name from the deep folder lands upper-cased, carrying its content "B".
  EXPECT_EQ(ReadFile(s.install + "/ZELKOVA_05007_0200_01152001_B_1ABCDEFG.EXE"), "B");
  EXPECT_EQ(ReadFile(s.install + "/" + Package("05007", "0001", "05051999", 'B', '0')),
            "in library");
  EXPECT_EQ(s.form.ui()("StatusText").caption,
            "Scanning Drive " + s.dir.File("shop") + " for updates - completed");
  EXPECT_GE(s.host.pumps, 1);  // and more while a long search runs
  EXPECT_TRUE(s.host.messages.empty());
  EXPECT_EQ(s.form.ui().mousePointer, kPointerDefault);

  // Item text comes from the name: version digits 0105 read as 01.05, date 12071999 as Dec 7,
  // 1999, and parts letter P, S or B as Program Only, Sound Only or Both Program and Sound.
  EXPECT_EQ(s.SortedItems(), (std::vector<std::string>{
                                 "Version 00.01   May 5, 1999   Both Program and Sound",
                                 "Version 01.05   Dec 7, 1999   Program Only",
                                 "Version 02.00   Jan 15, 2001   Both Program and Sound",
                                 "Version 03.00   Feb 28, 2002   Sound Only",
                                 "Version 04.00   Apr 4, 1999   Program Only",
                                 "Version 05.00   Jun 6, 1999   Sound Only",
                             }));
  // Element k belongs to item k.
  ASSERT_EQ(s.form.updates().UpdateListFiles().size(), s.Items().size());
  // "Version " is 8 characters, so substr(8, 5) is the version field; a record with Version 1.05
  // prints via "%05.2f" as 01.05, which must match its own item.
  for (size_t k = 0; k < s.Items().size(); ++k) {
    char version[8];
    std::snprintf(version, sizeof version, "%05.2f", s.form.updates().UpdateListFiles()[k].Version);
    EXPECT_EQ(s.Items()[k].substr(8, 5), version);
    // Each record points into the library, never at the scanned medium.
    EXPECT_EQ(
        s.form.updates().UpdateListFiles()[k].FullPath.compare(0, s.install.size(), s.install), 0);
  }
  // A scan alone does not enable Update; it needs a selected entry and a connected machine.
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  // The listed packages carry program-version digits 0 and 1 only; the 50070 package's 9 is not
  // listed, so it has no effect here.
  EXPECT_EQ(s.m.RequiredProgramVersion, 1);
}

// While Busy is set, a scan only shows the wait notice: no status text, no copy, and no event
// pumping.
TEST(ScanButton, WaitsWhileBusy) {
  Shop s;
  s.Put("usb/" + Package("05007", "0105", "12071999", 'P', '1'));
  s.m.Busy = true;
  s.Scan("usb");
  ASSERT_EQ(s.host.messages.size(), 1u);
  EXPECT_EQ(s.host.messages[0].prompt, "Wait until the current process finishes.");
  EXPECT_EQ(s.host.messages[0].style, kMbOk);
  EXPECT_EQ(s.host.messages[0].title, "Marvolt Update Manager");
  EXPECT_EQ(s.form.ui()("StatusText").caption, "");
  EXPECT_TRUE(NamesIn(s.install).empty());
  EXPECT_EQ(s.host.pumps, 0);
}

// A file system that tells the walk's progress after each file it reports, where the real one
// tells it a few times a second.
class TellingFileSystem : public VirtualFileSystem {
 public:
  // Runs the ordinary walk and reports progress after each file the filter passes, with the folder
  // count rising by 10 each time. The status line therefore shows fixed numbers: 10 after the
  // first package, 20 after the second; readme.txt is filtered out and adds no step.
  void WalkFileTreeTelling(const std::string& root, const NameFilter& wanted, const FileSink& found,
                           const WalkProgress& progress) override {
    uint64_t folders = 0;
    WalkFileTree(root, wanted,
                 [&](const std::string& folder, const std::string& name, uint32_t size) {
                   found(folder, name, size);
                   progress(folders += 10);
                 });
  }
};

// Clicks and a close request raised in the middle of a scan must each get the busy notice and do
// nothing else; once the scan ends, clicks work again.
TEST(ScanButton, ShowsItsProgressAndAnswersClicksWithTheBusyNoticeUntilItEnds) {
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  TellingFileSystem fs;
  system.currentDir = "/shop/tiltdesk";
  fs.folders.insert("/shop/tiltdesk");
  fs.Write("/usb/a/" + Package("05007", "0105", "12071999", 'P', '1'), "A");
  fs.Write("/usb/b/" + Package("05007", "0200", "01152001", 'B', '1'), "B");
  fs.Write("/usb/b/readme.txt", "");
  MainForm form{m, {host, system, serial, fs}};
  form.LoadProgramState();
  m.ConnectedGame.Number = 5007;
  form.updates().AddDriveFolder("/usb");

  // What the status box shows at each pump, and the answers to what is tried meanwhile.
  std::vector<std::string> shown;
  int cancel = 0;
  // Called at each pump the scan makes. It records the status text, and on the second pump, the
  // first one showing a count, it raises the events so they land mid-scan.
  host.onDoEvents = [&] {
    shown.push_back(form.ui()("StatusText").caption);
    if (shown.size() != 2) return;
    for (const char* control : {"AboutButton", "ScanButton", "Command1", "ConnectButton"})
      form.ui().Raise(control, -1, FormEvent::Click);
    form.ui().Raise("AboutButton", -1, FormEvent::MouseUp, EventArgs{1, 3, 0, 0, nullptr});
    form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);
    // The close request passes &cancel; the form sets it to 1 to refuse closing.
    form.ui().Raise("", -1, FormEvent::QueryUnload, EventArgs{0, 0, 0, 0, &cancel});
  };
  form.ui().Raise("ScanButton", -1, FormEvent::Click);

  const std::string line = "Scanning Drive /usb for updates....";
  // The first pump shows the bare line, and later pumps append the counts; one package is singular
  // and two are plural.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       line,
                       line + " 10 folders searched, 1 package found",
                       line + " 20 folders searched, 2 packages found",
                   }));
  // Five refusals (four clicks and the close), nothing opened, asked or ended.
  EXPECT_EQ(host.Prompts(), std::vector<std::string>(5, kBusyMessage));
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_FALSE(form.Ended());
  // The scan's own outcome is as ever.
  EXPECT_EQ(form.ui()("StatusText").caption, "Scanning Drive /usb for updates - completed");
  // The scan still copied its package into the library on the in-memory file system.
  EXPECT_EQ(fs.Read("/shop/tiltdesk/" + Package("05007", "0200", "01152001", 'B', '1')), "B");
  EXPECT_EQ(form.UpdateListTexts().size(), 2u);
  EXPECT_EQ(form.ui().mousePointer, kPointerDefault);

  // Afterwards clicks work again.
  host.onDoEvents = nullptr;
  // With no pump hook left, About opens its modeless window and the message count stays at five.
  form.ui().Raise("AboutButton", -1, FormEvent::Click);
  EXPECT_EQ(host.shown, (std::vector<std::string>{"AboutMRVOLT modeless"}));
  EXPECT_EQ(host.messages.size(), 5u);
}

// A progress note follows the last Say text after a space, and each note replaces the one before.
// Any other change removes it first.
TEST(StatusLog, AProgressNoteGivesWayToEveryOtherChange) {
  MainModule m;
  std::string text;
  StatusLog log(m, text);
  log.Say("Scanning....");
  log.ShowProgress("1 folder searched");
  log.ShowProgress("9 folders searched");
  EXPECT_EQ(text, "Scanning.... 9 folders searched");
  // Finishing drops both the note and the trailing four dots: "Scanning.... 9 folders searched"
  // becomes "Scanning - completed".
  log.FinishStatusLine(" - completed");
  EXPECT_EQ(text, "Scanning - completed");
  log.ShowProgress("note");
  // The note shown after the finished line is removed, and the new line starts after "\r\n".
  log.Say("Next....");
  EXPECT_EQ(text, "Scanning - completed\r\nNext....");
  // A text the window replaced meanwhile is not cut.
  log.Say("Copied");
  log.ShowProgress("note");
  text = "cleared";
  log.FinishStatusLine(" - done");
  EXPECT_EQ(text, "cleared - done");
}

// Copies that hit the write limit fail one by one: each failure gets its own trouble message, the
// library keeps the package it had, and the scan carries on.
TEST(ScanButton, EachFailedCopyIsReportedAndTheOldPackageKept) {
  Shop s;
  const std::string kept = Package("05007", "0105", "12071999", 'P', '1');
  const std::string old = "the package that was here";
  s.Put("shop/tiltdesk/" + kept, old);
  // A 1 MiB package under the same name as the library's copy; with writes capped at 4096 bytes
  // its copy fails, and the old content must survive.
  s.Put("usb/a/" + kept, std::string(1 << 20, 'n'));
  s.Put("usb/b/" + Package("05007", "0200", "01152001", 'B', '1'), std::string(1 << 20, 'n'));
  s.Put("usb/" + Package("05007", "0300", "02282002", 'S', '1'), "small enough");
  {
    // The cap holds only within this block, so files read and written after the scan are not
    // affected.
    WriteLimit limit(4096);
    s.Scan("usb");
  }
  ASSERT_EQ(s.host.messages.size(), 2u);
  std::vector<std::string> prompts;
  for (const ShownMessage& msg : s.host.messages) {
    EXPECT_EQ(msg.title, "Marvolt Update Manager Trouble");
    EXPECT_EQ(msg.style, kMbOk);
    prompts.push_back(msg.prompt);
  }
  std::sort(prompts.begin(), prompts.end());
  // Each prompt ends with the source path in angle brackets, then ": " and the errno number of
  // EFBIG.
  const std::string code = ">: " + std::to_string(EFBIG);
  EXPECT_EQ(prompts, (std::vector<std::string>{
                         "Scan/copy of update file failed <" + s.dir.File("usb/a/") + kept + code,
                         "Scan/copy of update file failed <" + s.dir.File("usb/b/") +
                             Package("05007", "0200", "01152001", 'B', '1') + code,
                     }));
  EXPECT_EQ(ReadFile(s.install + "/" + kept), old);
  EXPECT_EQ(NamesIn(s.install),
            (std::vector<std::string>{kept, Package("05007", "0300", "02282002", 'S', '1')}));
  // The scan goes on and still refills the list.
  EXPECT_EQ(s.SortedItems(), (std::vector<std::string>{
                                 "Version 01.05   Dec 7, 1999   Program Only",
                                 "Version 03.00   Feb 28, 2002   Sound Only",
                             }));
  EXPECT_EQ(s.form.ui().mousePointer, kPointerDefault);
}

// Files whose names cannot be read are passed over wherever the search meets them, after a scan
// and after a connect alike: every good package is listed and the new-version notice still comes.
// The in-memory file system hands names over in sorted order, so each case places its bad names.
TEST(UpdateList, NamesThatCannotBeReadAreSkippedWhereverTheyStand) {
  const std::vector<std::string> good = {
      Package("50120", "0115", "03011999", 'P', '0'),
      Package("50120", "0120", "04011999", 'B', '0'),
      Package("50120", "0125", "05011999", 'S', '2'),  // needs program version 2: the notice
  };
  const std::vector<std::string> goodItems = {
      "Version 01.15   Mar 1, 1999   Program Only",
      "Version 01.20   Apr 1, 1999   Both Program and Sound",
      "Version 01.25   May 1, 1999   Sound Only",
  };
  // Month 13, a letter in the version, a letter in the day and the letter O in the game number
  // each make a name unreadable. The cases place them before, between, after and all around the
  // good names.
  const std::string monthFirst = Package("50120", "0110", "13011999", 'P', '0');
  const std::string monthMiddle = Package("50120", "0118", "13011999", 'P', '0');
  const std::string letterLast = Package("50120", "01A0", "04011999", 'P', '0');
  const std::string dayLetter = Package("50120", "0121", "04X11999", 'P', '0');
  const std::string noGame = "ZELKOVA_5O120_0119_04011999_P_0ABCDEFG.EXE";
  struct Case {
    const char* where;
    std::vector<std::string> bad;
  } cases[] = {
      {"first", {monthFirst}},
      {"between good ones", {monthMiddle, dayLetter}},
      {"last", {letterLast}},
      {"everywhere", {monthFirst, monthMiddle, noGame, dayLetter, letterLast}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    for (bool afterScan : {true, false}) {
      SCOPED_TRACE(afterScan ? "after a scan" : "after a connect");
      VirtualFileSystem fs;
      // After a scan the files start on the medium and are copied into /opt/tiltdesk; otherwise
      // they are placed straight in the library and only the fill runs.
      const std::string medium = afterScan ? "/media/usb" : "/opt/tiltdesk";
      for (const std::string& name : good) fs.Write(medium + "/" + name, "pkg");
      for (const std::string& name : c.bad) fs.Write(medium + "/" + name, "pkg");
      // The library folder must exist even when every package starts on the medium.
      fs.folders.insert("/opt/tiltdesk");
      MainModule m;
      ScriptedHost host;
      FakeSystemServices system;
      system.currentDir = "/opt/tiltdesk";
      FakeSerialPort serial;
      MainForm form{m, {host, system, serial, fs}};
      form.LoadProgramState();
      // 1.30 is below the '2' digit of the third good package, so exactly one notice is expected
      // in every case.
      m.ProgramVersion = 1.30;
      m.ConnectedGame.Number = 50120;
      if (afterScan) {
        form.updates().AddDriveFolder(medium);
        form.ScanButton_Click();
      } else {
        form.updates().SearchAndFillUpdateList();
      }
      // Good items come out in name order, with no gaps where the bad names stood.
      EXPECT_EQ(form.ui()("UpdateListBox").items, goodItems);
      ASSERT_EQ(form.updates().UpdateListFiles().size(), good.size());
      for (size_t k = 0; k < good.size(); ++k)
        EXPECT_EQ(form.updates().UpdateListFiles()[k].FileName, good[k]);
      EXPECT_EQ(host.Prompts(),
                std::vector<std::string>{
                    "A new version of Marvolt Update Manager\r\nis available for download at "
                    "https://updates.marvolt.example/tiltdesk"});
      EXPECT_EQ(form.ui().mousePointer, kPointerDefault);
    }
  }
}

// Only names whose game field equals the connected game as a number are listed: 05007 matches
// 5007, while 50070, a 43-character name and a name with '-' in place of '_' do not.
TEST(UpdateList, OnlyPackagesOfTheConnectedGameComparedAsNumbers) {
  Shop s;
  s.Put("shop/tiltdesk/" + Package("05007", "0105", "12071999", 'P', '1'));
  s.Put("shop/tiltdesk/" + Package("50070", "0105", "12071999", 'P', '9'));
  s.Put("shop/tiltdesk/ZELKOVA_05007_0105_12071999_P_9ABCDEFGH.EXE");
  s.Put("shop/tiltdesk/ZELKOVA_05007_0105_12071999-P_9ABCDEFG.EXE");
  s.form.updates().SearchAndFillUpdateList();
  EXPECT_EQ(s.Items(), (std::vector<std::string>{"Version 01.05   Dec 7, 1999   Program Only"}));
  EXPECT_EQ(s.m.RequiredProgramVersion, 1);
  EXPECT_TRUE(s.host.messages.empty());

  // A fill that lists nothing leaves the records as they were; they have no items.
  s.m.ConnectedGame.Number = 1234;
  s.form.updates().SearchAndFillUpdateList();
  EXPECT_TRUE(s.Items().empty());
  EXPECT_EQ(s.form.updates().UpdateListFiles().size(), 1u);
}

TEST(UpdateList, NewVersionNoticeAndItsRounding) {
  // Each row gives the program version, the digit of the newer package, whether the notice shows,
  // and RequiredProgramVersion afterwards. The notice comes when the digit exceeds the version as
  // a decimal, so 3.50 with '4' shows it but 2.00 with '2' does not. With a notice the value
  // afterwards is the version rounded, halves to even (2.50 gives 2, 3.50 gives 4); without one it
  // is the highest digit listed (1.30 with '0' gives 0).
  struct Case {
    double programVersion;
    char digit;
    bool notice;
    int32_t after;
  } cases[] = {
      {1.05, '2', true, 1}, {2.00, '2', false, 2}, {2.00, '3', true, 2},
      {2.50, '3', true, 2}, {3.50, '4', true, 4},  {1.30, '0', false, 0},
  };
  for (const Case& c : cases) {
    Shop s;
    s.m.ProgramVersion = c.programVersion;
    s.Put("shop/tiltdesk/" + Package("05007", "0105", "12071999", 'P', c.digit));
    s.Put("shop/tiltdesk/" + Package("05007", "0100", "12071999", 'P', '0'));
    // Filling twice shows the notice again on the second fill, while the stored value stays the
    // same.
    for (int fill = 1; fill <= 2; ++fill) {
      s.form.updates().SearchAndFillUpdateList();
      EXPECT_EQ(s.host.messages.size(), c.notice ? static_cast<size_t>(fill) : 0u)
          << c.programVersion << " " << c.digit;
      EXPECT_EQ(s.m.RequiredProgramVersion, c.after) << c.programVersion << " " << c.digit;
    }
    if (c.notice) {
      EXPECT_EQ(s.host.messages[0].prompt,
                "A new version of Marvolt Update Manager\r\nis available for download at "
                "https://updates.marvolt.example/tiltdesk");
      EXPECT_EQ(s.host.messages[0].style, kMbOk);
      EXPECT_EQ(s.host.messages[0].title, "Marvolt Update Manager");
    }
  }
}

TEST(UpdateList, SelectingAnEntrySetsThePartsOptions) {
  // Option 0 is both parts, option 1 program only and option 2 sound only. A package's letter
  // decides which are enabled and which is chosen.
  struct Case {
    char parts;
    bool enabled[3];
    int chosen;  // -1: the choice made before stays
  } cases[] = {
      {'P', {false, true, false}, 1},
      {'S', {false, false, true}, 2},
      {'B', {true, true, true}, 0},
      {'X', {false, false, false}, -1},
  };
  for (const Case& c : cases) {
    Shop s;
    s.Put("shop/tiltdesk/" + Package("05007", "0105", "12071999", c.parts, '0'));
    s.Connect();
    s.form.updates().SearchAndFillUpdateList();
    ASSERT_EQ(s.Items().size(), 1u);
    // Option 2 is chosen first, so the 'X' row can show that an unknown letter disables all three
    // and leaves the earlier choice in place.
    s.form.ui().ChooseOption("UpdatePartsOptions", 2);
    s.form.ui()("UpdateListBox").listIndex = 0;
    s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
    // The entry is selected and a machine is connected, so Update is enabled even for the unknown
    // letter.
    EXPECT_TRUE(s.form.ui()("UpdateButton").enabled) << c.parts;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s.form.ui()("UpdatePartsOptions", i).enabled, c.enabled[i]) << c.parts << i;
      EXPECT_EQ(s.form.ui()("UpdatePartsOptions", i).value, i == (c.chosen < 0 ? 2 : c.chosen))
          << c.parts << i;
    }
  }
}

TEST(UpdateList, ClickWithoutSelectionAndDoubleClick) {
  Shop s;
  std::vector<std::string> clicks;
  // Keeps the form's own handler, so the wrapper can log clicks and still pass every event on.
  auto route = s.form.ui().handler;
  s.form.ui().handler = [&](const std::string& control, int index, FormEvent event,
                            const EventArgs& args) {
    if (event == FormEvent::Click) clicks.push_back(control);
    route(control, index, event, args);
  };
  s.Put("shop/tiltdesk/" + Package("05007", "0105", "12071999", 'S', '0'));
  s.Connect();
  s.form.updates().SearchAndFillUpdateList();

  // A double click with nothing selected neither enables Update nor raises any click.
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);  // nothing selected
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  EXPECT_TRUE(clicks.empty());

  // The front end sends the click of a double click first.
  s.form.ui()("UpdateListBox").listIndex = 0;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);
  // A double click on a selected entry raises a click on UpdateButton, after the list's own click.
  EXPECT_EQ(clicks, (std::vector<std::string>{"UpdateListBox", "UpdateButton"}));

  // An index of -1, or index 0 in an emptied list, leaves Update disabled.
  s.form.ui()("UpdateListBox").listIndex = -1;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  s.form.ui()("UpdateListBox").items.clear();
  s.form.ui()("UpdateListBox").listIndex = 0;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
}

// The rows say which files unload deletes. Names of the form ZELKOVA_*.ROM, in any letter case and
// at any depth, are deleted inside folders such as 50070, 10099 or 500701. They are left alone in
// the program folder itself, in 51070, 50170, 5007, A0070 or -0070, and when the name or extension
// differs.
TEST(Unload, DeletesExtractedImagesInGameNumberFoldersOnly) {
  struct Case {
    const char* path;  // below the program's folder
    bool deleted;
  } cases[] = {
      {"50070/ZELKOVA_X.ROM", true},     {"50070/zelkova_y.rom", true},
      {"50070/sub/ZELKOVA_Z.ROM", true}, {"500701/ZELKOVA_X.ROM", true},
      {"10099/ZELKOVA_X.ROM", true},     {"ZELKOVA_X.ROM", false},
      {"51070/ZELKOVA_X.ROM", false},    {"50170/ZELKOVA_X.ROM", false},
      {"50070/ZELKOVA_X.BIN", false},    {"50070/OTHER.ROM", false},
      {"50070/ZELKOVA.ROM", false},      {"5007/ZELKOVA_X.ROM", false},
      {"A0070/ZELKOVA_X.ROM", false},    {"-0070/ZELKOVA_X.ROM", false},
  };
  Shop s;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string path = s.Put("shop/tiltdesk/" + std::string(c.path), "image");
    if (c.deleted) expected.push_back(path);
  }
  s.form.Form_Unload();
  // The delete order is not fixed, so both lists are sorted before comparing.
  std::vector<std::string> deleted = s.fs.deleted;
  std::sort(deleted.begin(), deleted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(deleted, expected);
}

// Given folders are listed after the mounted volumes with " (folder)" appended, and the volume
// holding the program folder is selected first.
TEST(DriveList, VolumesGivenFoldersAndAddedFolders) {
  Shop s;
  s.form.updates().LoadDrives({"/srv/packages", "/home/tech/updates"});
  const Control& drives = s.form.ui()("Drive1");
  ASSERT_GE(drives.items.size(), 2u);
  EXPECT_EQ(drives.items[drives.items.size() - 2], "/srv/packages (folder)");
  EXPECT_EQ(drives.items.back(), "/home/tech/updates (folder)");
  // The volume that holds the program's folder is chosen, as the current drive would be.
  std::string chosen = s.form.updates().SelectedDrive();
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(s.install.compare(0, chosen.size(), chosen), 0) << chosen;

  // A trailing slash is dropped from an added folder, which is then selected; adding a folder
  // already listed only selects it.
  s.form.updates().AddDriveFolder(s.dir.File("usb") + "/");
  EXPECT_EQ(drives.items.back(), s.dir.File("usb") + " (folder)");
  EXPECT_EQ(s.form.updates().SelectedDrive(), s.dir.File("usb"));
  size_t count = drives.items.size();
  s.form.updates().AddDriveFolder("/srv/packages");
  EXPECT_EQ(drives.items.size(), count);
  EXPECT_EQ(s.form.updates().SelectedDrive(), "/srv/packages");
}

TEST(DriveList, FollowsMountsAndKeepsTheChoiceWhereItStillExists) {
  VirtualFileSystem fs;
  const MountedVolume root{"/", "ext4", "/dev/sda1", false};
  const MountedVolume usb1{"/media/usb1", "vfat", "/dev/sdb1", true};
  const MountedVolume usb2{"/media/usb2", "vfat", "/dev/sdc1", true};
  fs.volumes = {usb1, root};
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  system.currentDir = "/opt/tiltdesk";
  FakeSerialPort serial;
  // The last option is the list of extra folders shown in the drive list, here /srv/packages.
  MainForm form{m, {host, system, serial, fs, LocaleInfo(), {"/srv/packages"}}};
  ASSERT_TRUE(form.Form_Load());
  UpdateLibrary& library = form.updates();
  library.AddDriveFolder("/home/tech/updates");
  // Index 0 is the first volume listed, the removable usb1.
  form.ui()("Drive1").listIndex = 0;  // the technician picks the stick
  ASSERT_EQ(library.SelectedDrive(), "/media/usb1");

  // A second stick arrives: it is listed, the folders stay, the choice stays.
  fs.volumes = {usb1, usb2, root};
  library.RefreshDrives();
  EXPECT_EQ(form.ui()("Drive1").items,
            (std::vector<std::string>{"/media/usb1 (removable)", "/media/usb2 (removable)", "/",
                                      "/srv/packages (folder)", "/home/tech/updates (folder)"}));
  EXPECT_EQ(library.SelectedDrive(), "/media/usb1");

  // The chosen stick is pulled out: the choice falls back to the program's own volume.
  fs.volumes = {usb2, root};
  // With usb1 gone the list has four entries, and the choice falls back to "/", the volume holding
  // /opt/tiltdesk.
  library.RefreshDrives();
  EXPECT_EQ(form.ui()("Drive1").items.size(), 4u);
  EXPECT_EQ(library.SelectedDrive(), "/");
}

// The command-line mode prints what the window would show.
struct CommandLine {
  explicit CommandLine(const std::vector<std::string>& args) {
    options.args = args;
    // Output goes to a temporary file, which Run reads back and the destructor closes.
    out = std::tmpfile();
  }
  ~CommandLine() { std::fclose(out); }
  std::string Run(int (*command)(CliContext&), ShopT<ConsoleHost>& s) {
    // Each run starts with no game connected, so a game can come only from the arguments.
    s.m.ConnectedGame.Number = 0;
    Session session(s.form);
    CliContext context{session, s.host, options, out, {}};
    status = command(context);
    // Flushed and rewound so the read starts at the first byte the command wrote.
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    return text;
  }
  AppOptions options;
  FILE* out;
  int status = -1;
};

TEST(CommandLine, ScanAndListPrintTheTextsOfTheWindow) {
  ShopT<ConsoleHost> s;
  s.Put("usb/x/" + Package("05007", "0105", "12071999", 'P', '1'));
  s.Put("usb/" + Package("05008", "0200", "01152001", 'B', '1'));

  // The scan copies both packages but prints only the 05007 entry, so the later list of 5008 finds
  // the 05008 package already in the library.
  CommandLine scan({s.dir.File("usb"), "--game", "05007"});
  EXPECT_EQ(scan.Run(RunScan, s), "Scanning Drive " + s.dir.File("usb") +
                                      " for updates - completed\n"
                                      "Version 01.05   Dec 7, 1999   Program Only\n");
  EXPECT_EQ(scan.status, 0);
  CommandLine list({"5008"});
  EXPECT_EQ(list.Run(RunList, s), "Version 02.00   Jan 15, 2001   Both Program and Sound\n");
  EXPECT_EQ(list.status, 0);
  // No game, a game number with a letter, or a missing folder each print nothing and end with
  // status 2.
  CommandLine noGame({});
  EXPECT_EQ(noGame.Run(RunList, s), "");
  EXPECT_EQ(noGame.status, 2);
  CommandLine badGame({"50A7"});
  EXPECT_EQ(badGame.Run(RunList, s), "");
  EXPECT_EQ(badGame.status, 2);
  CommandLine missing({s.dir.File("nowhere")});
  EXPECT_EQ(missing.Run(RunScan, s), "");
  EXPECT_EQ(missing.status, 2);
}

// On a terminal the scan's line is drawn while it runs and wiped before the lines a pipe gets.
TEST(CommandLine, ScanProgressOnATerminalIsWipedBeforeTheResult) {
  ShopT<ConsoleHost> s;
  s.Put("usb/x/" + Package("05007", "0105", "12071999", 'P', '1'));
  PseudoTerminal terminal;
  FILE* out = std::fopen(terminal.path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  AppOptions options;
  options.args = {s.dir.File("usb"), "--game", "05007"};
  Session session(s.form);
  CliContext context{session, s.host, options, out, {}};
  EXPECT_EQ(RunScan(context), 0);
  std::fclose(out);

  // All of it is in the terminal's buffer by now; the poll is the watchdog.
  std::string text;
  // Waits at most 2000 ms for each chunk and stops once the last expected line has arrived, so a
  // missing line fails the test without hanging it.
  struct pollfd p = {terminal.master, POLLIN, 0};
  char buf[4096];
  while (poll(&p, 1, 2000) > 0) {
    ssize_t n = read(terminal.master, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find("Program Only\r\n") != std::string::npos) break;
  }
  const std::string line = "Scanning Drive " + s.dir.File("usb") + " for updates....";
  // The first write is a carriage return followed by the scan line, drawn before any count.
  EXPECT_EQ(text.compare(0, line.size() + 1, "\r" + line), 0) << text;
  // The last " \r" ends the wipe that blanks the progress line; everything after it must be
  // exactly the lines a pipe gets, with \n arriving as \r\n through the terminal.
  size_t wiped = text.rfind(" \r");
  ASSERT_NE(wiped, std::string::npos) << text;
  EXPECT_EQ(text.substr(wiped + 2), "Scanning Drive " + s.dir.File("usb") +
                                        " for updates - completed\r\n"
                                        "Version 01.05   Dec 7, 1999   Program Only\r\n");
  // The hook goes with the scan.
  EXPECT_EQ(s.host.onEvents, nullptr);
}

}  // namespace
}  // namespace tiltdesk
