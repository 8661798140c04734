#include "updates/update_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/main_form.h"
#include "cli/cli.h"
#include "fakes.h"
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
  return "ZELKOVA_" + game + "_" + version + "_" + date + "_" + parts + "_" + digit + "ABCDEFG.EXE";
}

// A shop computer: the program's folder shop/tiltdesk, and the rest of the disk around it.
template <class Host = ScriptedHost>
struct ShopT {
  ShopT() {
    std::filesystem::create_directories(install);
    system.currentDir = install;
    form.LoadProgramState();
    m.ConnectedGame.Number = 5007;
  }
  std::string Put(const std::string& relative, const std::string& content = "pkg") {
    WriteFile(dir.File(relative), content);
    return dir.File(relative);
  }
  std::vector<std::string> Items() const { return form.ui()("UpdateListBox").items; }
  std::vector<std::string> SortedItems() const {
    std::vector<std::string> items = Items();
    std::sort(items.begin(), items.end());
    return items;
  }
  void Scan(const std::string& relative) {
    form.updates().AddDriveFolder(dir.File(relative));
    form.ScanButton_Click();
  }
  // Update takes clicks only with a machine connected: game 5007 over the stand-in port.
  void Connect() {
    m.CommPortNumber = 1;
    ConnectToAnsweringConsole(form, serial, "5007", "1.00");
  }

  TempDir dir;
  std::string install = dir.File("shop/tiltdesk");
  MainModule m;
  Host host;
  FakeSystemServices system;
  FakeSerialPort serial;
  DeleteRecordingFileSystem fs;
  MainForm form{m, {host, system, serial, fs}};
};
using Shop = ShopT<>;

TEST(ScanButton, ImportsEachPackageOnceUpperCasedAndListsTheConnectedGame) {
  Shop s;
  s.Put("shop/usb/games/" + Package("05007", "0105", "12071999", 'P', '1'), "A");
  s.Put("shop/usb/deep/er/zelkova_05007_0200_01152001_b_1abcdefg.exe", "B");
  s.Put("shop/usb/loop/" + Package("05007", "0300", "02282002", 'S', '0'), "C");
  symlink("..", s.dir.File("shop/usb/loop/again").c_str());
  symlink(s.dir.File("shop").c_str(), s.dir.File("shop/usb/loop/shop").c_str());
  s.Put("shop/usb/" + Package("50070", "0100", "03031999", 'P', '9'), "D");  // another game
  s.Put("shop/usb/ZELKOVA_05007_0105_12071999_P_1ABCDEFGH.EXE");             // 43 characters
  s.Put("shop/usb/zelkova_05007_short.exe");
  // A folder whose name begins like the program's folder is not inside it.
  s.Put("shop/tiltdesk2/" + Package("05007", "0400", "04041999", 'P', '1'), "F");
  s.Put("shop/tiltdesk/" + Package("05007", "0001", "05051999", 'B', '0'), "in library");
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
  EXPECT_EQ(ReadFile(s.install + "/ZELKOVA_05007_0200_01152001_B_1ABCDEFG.EXE"), "B");
  EXPECT_EQ(ReadFile(s.install + "/" + Package("05007", "0001", "05051999", 'B', '0')),
            "in library");
  EXPECT_EQ(s.form.ui()("StatusText").caption,
            "Scanning Drive " + s.dir.File("shop") + " for updates - completed");
  EXPECT_EQ(s.host.pumps, 1);
  EXPECT_TRUE(s.host.messages.empty());
  EXPECT_EQ(s.form.ui().mousePointer, kPointerDefault);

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
  for (size_t k = 0; k < s.Items().size(); ++k) {
    char version[8];
    std::snprintf(version, sizeof version, "%05.2f", s.form.updates().UpdateListFiles()[k].Version);
    EXPECT_EQ(s.Items()[k].substr(8, 5), version);
    EXPECT_EQ(
        s.form.updates().UpdateListFiles()[k].FullPath.compare(0, s.install.size(), s.install), 0);
  }
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  EXPECT_EQ(s.m.RequiredProgramVersion, 1);
}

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

TEST(ScanButton, EachFailedCopyIsReportedAndTheOldPackageKept) {
  Shop s;
  const std::string kept = Package("05007", "0105", "12071999", 'P', '1');
  const std::string old = "the package that was here";
  s.Put("shop/tiltdesk/" + kept, old);
  s.Put("usb/a/" + kept, std::string(1 << 20, 'n'));
  s.Put("usb/b/" + Package("05007", "0200", "01152001", 'B', '1'), std::string(1 << 20, 'n'));
  s.Put("usb/" + Package("05007", "0300", "02282002", 'S', '1'), "small enough");
  {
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

// Files in the library whose names cannot be read: after a scan the fill ends at the first of
// them without the notice; the fill after a connect passes over them.
TEST(UpdateList, NamesThatCannotBeReadEndTheScanFillButAreSkippedAfterAConnect) {
  Shop s;
  const std::string good = Package("05007", "0105", "12071999", 'P', '9');
  s.Put("shop/tiltdesk/" + good);
  s.Put("shop/tiltdesk/" + Package("05007", "0105", "13071999", 'P', '1'));  // month 13
  s.Put("shop/tiltdesk/" + Package("05007", "01O5", "12071999", 'P', '1'));  // letter O
  s.Put("shop/tiltdesk/ZELKOVA_NOTES_ABOUT_THE_PACKAGES_HERE.TXT");
  std::filesystem::create_directories(s.dir.File("usb"));

  s.Scan("usb");
  // Whatever the order of the search, the items are the good ones met before the first bad one.
  std::vector<std::string> expected;
  for (size_t i = 1; i < s.m.FoundFiles.size(); ++i) {
    if (s.m.FoundFiles[i].FileName != good) break;
    expected.push_back("Version 01.05   Dec 7, 1999   Program Only");
  }
  EXPECT_EQ(s.Items(), expected);
  EXPECT_TRUE(s.host.messages.empty());
  EXPECT_EQ(s.form.ui().mousePointer, kPointerDefault);

  s.m.RequiredProgramVersion = 0;
  s.form.updates().SearchAndFillUpdateList();
  EXPECT_EQ(s.Items(), (std::vector<std::string>{"Version 01.05   Dec 7, 1999   Program Only"}));
  EXPECT_EQ(s.host.messages.size(), 1u);
}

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
    s.form.ui().ChooseOption("UpdatePartsOptions", 2);
    s.form.ui()("UpdateListBox").listIndex = 0;
    s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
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
  auto route = s.form.ui().handler;
  s.form.ui().handler = [&](const std::string& control, int index, FormEvent event,
                            const EventArgs& args) {
    if (event == FormEvent::Click) clicks.push_back(control);
    route(control, index, event, args);
  };
  s.Put("shop/tiltdesk/" + Package("05007", "0105", "12071999", 'S', '0'));
  s.Connect();
  s.form.updates().SearchAndFillUpdateList();

  s.form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);  // nothing selected
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  EXPECT_TRUE(clicks.empty());

  // The front end sends the click of a double click first.
  s.form.ui()("UpdateListBox").listIndex = 0;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::DblClick);
  EXPECT_EQ(clicks, (std::vector<std::string>{"UpdateListBox", "UpdateButton"}));

  s.form.ui()("UpdateListBox").listIndex = -1;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
  s.form.ui()("UpdateListBox").items.clear();
  s.form.ui()("UpdateListBox").listIndex = 0;
  s.form.ui().Raise("UpdateListBox", -1, FormEvent::Click);
  EXPECT_FALSE(s.form.ui()("UpdateButton").enabled);
}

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
  std::vector<std::string> deleted = s.fs.deleted;
  std::sort(deleted.begin(), deleted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(deleted, expected);
}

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
  MainForm form{m, {host, system, serial, fs, LocaleInfo(), {"/srv/packages"}}};
  ASSERT_TRUE(form.Form_Load());
  UpdateLibrary& library = form.updates();
  library.AddDriveFolder("/home/tech/updates");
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
  library.RefreshDrives();
  EXPECT_EQ(form.ui()("Drive1").items.size(), 4u);
  EXPECT_EQ(library.SelectedDrive(), "/");
}

// The command-line mode prints what the window would show.
struct CommandLine {
  explicit CommandLine(const std::vector<std::string>& args) {
    options.args = args;
    out = std::tmpfile();
  }
  ~CommandLine() { std::fclose(out); }
  std::string Run(int (*command)(CliContext&), ShopT<ConsoleHost>& s) {
    s.m.ConnectedGame.Number = 0;
    Session session(s.form);
    CliContext context{session, s.host, options, out, {}};
    status = command(context);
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

  CommandLine scan({s.dir.File("usb"), "--game", "05007"});
  EXPECT_EQ(scan.Run(RunScan, s), "Scanning Drive " + s.dir.File("usb") +
                                      " for updates - completed\n"
                                      "Version 01.05   Dec 7, 1999   Program Only\n");
  EXPECT_EQ(scan.status, 0);
  CommandLine list({"5008"});
  EXPECT_EQ(list.Run(RunList, s), "Version 02.00   Jan 15, 2001   Both Program and Sound\n");
  EXPECT_EQ(list.status, 0);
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

}  // namespace
}  // namespace tiltdesk
