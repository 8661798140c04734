/*
 * Tests MainForm's startup, option handling, shutdown and hidden gesture through Fixture, which
 * wires a MainModule, ScriptedHost, FakeSystemServices, FakeSerialPort and a FailingSearch file
 * system into one form started in a virtual install folder. Form_Load returns false when the
 * program must end; otherwise it fills the module's fields, probes the serial ports, reads and
 * writes MRVOLTUM.INI and ticks the speed and port option arrays. Tests act either by raising
 * events on ui() or by calling handlers directly, then check the module fields, the option
 * controls, the stored settings, host messages and serial traffic. MainModule's Busy flag is
 * shared state that gates exit, close and suspend.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes.h"
#include "quick_connect.h"
#include "scripted_host.h"
#include "virtual_file_system.h"

namespace tiltdesk {
namespace {

// A folder of the in-memory file system, used like a temporary folder.
struct VirtualFolder {
  VirtualFileSystem& fs;
  std::string root;
  const std::string& path() const { return root; }
  void Write(const std::string& name, const std::string& content) {
    // Names are joined to the folder with kPathSeparator, the same way the form builds the
    // settings path.
    fs.Write(root + kPathSeparator + name, content);
  }
  std::string Read(const std::string& name) const { return fs.Read(root + kPathSeparator + name); }
};

// A file system whose searches break off with a run-time error once told to.
class FailingSearch : public VirtualFileSystem {
 public:
  bool fail = false;
  void WalkFileTree(const std::string& root, const NameFilter& wanted,
                    const FileSink& found) override {
    // Throws before any search, so cleanup that walks the tree fails at once.
    if (fail) throw std::runtime_error("the disk went away");
    VirtualFileSystem::WalkFileTree(root, wanted, found);
  }
};

// A main window over fakes, started in a fresh install directory.
struct Fixture {
  // writeIni tells a missing settings file apart from an empty one.
  explicit Fixture(const std::string& ini = "", bool writeIni = false) {
    // Startup takes the current directory as the install folder.
    system.currentDir = dir.path();
    if (writeIni) dir.Write("MRVOLTUM.INI", ini);
  }
  bool Load() { return form.Form_Load(); }
  void Connect() { ConnectToAnsweringConsole(form, serial); }
  int ChosenSpeedIndex() const {
    // Gives the index of the one ticked speed option, -1 for none and -2 for more than one, so a
    // set that is not exclusive fails the test.
    int chosen = -1;
    for (int i = 0; i < 5; ++i) {
      if (form.ui()("Option1", i).value) chosen = chosen == -1 ? i : -2;
    }
    return chosen;
  }

  FailingSearch fs;
  VirtualFolder dir{fs, "/opt/tiltdesk"};
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  // Declared last so that it is built after the parts it is handed, since members are built in
  // declaration order.
  MainForm form{m, {host, system, serial, fs}};
};

TEST(MainFormStartup, SetsVersionPathsAndWritesBothKeys) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  EXPECT_DOUBLE_EQ(f.m.ProgramVersion, 1.3);
  EXPECT_EQ(f.m.InstallDir, f.dir.path());
  EXPECT_EQ(f.m.IniFilePath, f.dir.path() + kPathSeparator + "MRVOLTUM.INI");
  EXPECT_EQ(f.form.ui().title, "Marvolt Update Manager");
  // One letter per port, T where the probe found it available.
  EXPECT_EQ(f.form.PortMap(), "TTFF");
  EXPECT_EQ(f.m.CommPortNumber, 1);
  EXPECT_EQ(f.m.CommSpeed, 115200);
  EXPECT_EQ(f.ChosenSpeedIndex(), 0);
  EXPECT_TRUE(f.form.ui()("Option2", 0).value);
  // Missing keys are written COMPORT first, then COMSPEED.
  EXPECT_EQ(f.dir.Read("MRVOLTUM.INI"), "[MRVOLTUM]\r\nCOMPORT=1\r\nCOMSPEED=115200\r\n");
  EXPECT_TRUE(f.host.messages.empty());
  // The probe tries COM2 first, leaves the port closed, and nothing connects by itself.
  EXPECT_EQ(f.serial.opens, (std::vector<int>{2, 1}));
  EXPECT_FALSE(f.serial.IsOpen());
  EXPECT_TRUE(f.serial.written.empty());
  EXPECT_EQ(f.form.ui()("Timer1").interval, 0);
}

TEST(MainFormStartup, StoredSpeedIsCheckedAndHonoured) {
  struct Case {
    const char* stored;
    int index;
    int speed;
    const char* written;
  } cases[] = {
      {"57600", 1, 57600, "57600"},          {"9600", 4, 9600, "9600"},
      {"300", 0, 115200, "115200"},          {"fast", 0, 115200, "115200"},
      {"14400", 0, 115200, "115200"},        {"99999999999999999999", 0, 115200, "115200"},
      {"\x01\x02\xff", 0, 115200, "115200"}, {"", 0, 115200, "115200"},
      {" 19200 ", 3, 19200, "19200"},
  };
  for (const Case& c : cases) {
    Fixture f(std::string("[Shop]\nName=Arcade\n[MRVOLTUM]\nCOMSPEED=") + c.stored + "\n", true);
    ASSERT_TRUE(f.Load()) << c.stored;
    EXPECT_EQ(f.ChosenSpeedIndex(), c.index) << c.stored;
    EXPECT_EQ(f.m.CommSpeed, c.speed) << c.stored;
    // The existing COMSPEED line is rewritten in place and COMPORT is appended after it.
    EXPECT_EQ(
        f.dir.Read("MRVOLTUM.INI"),
        std::string("[Shop]\nName=Arcade\n[MRVOLTUM]\nCOMSPEED=") + c.written + "\nCOMPORT=1\n")
        << c.stored;
  }
}

TEST(MainFormStartup, PortChoiceFromProbeAndStoredKey) {
  struct Case {
    const char* stored;  // COMPORT value, or nullptr for none
    std::set<int> available;
    const char* portMap;
    int port;
    bool com1Enabled, com2Enabled;
  } cases[] = {
      {nullptr, {1, 2}, "TTFF", 1, true, true},
      {"2", {1, 2}, "TTFF", 2, true, true},
      {"2", {1}, "TFFF", 1, true, false},
      {"1", {2}, "FTFF", 2, false, true},
      {"3", {1, 2}, "TTFF", 1, true, true},
      {"0", {2}, "FTFF", 2, false, true},
      {"-1", {1, 2}, "TTFF", 1, true, true},
      {"x", {1, 2}, "TTFF", 1, true, true},
      {"4294967298", {1, 2}, "TTFF", 2, true, true},  // wraps like the system's conversion
  };
  for (const Case& c : cases) {
    std::string ini = c.stored ? std::string("[MRVOLTUM]\nCOMPORT=") + c.stored + "\n" : "";
    Fixture f(ini, c.stored != nullptr);
    f.serial.available = c.available;
    ASSERT_TRUE(f.Load());
    std::string label = c.stored ? c.stored : "(none)";
    EXPECT_EQ(f.form.PortMap(), c.portMap) << label;
    EXPECT_EQ(f.m.CommPortNumber, c.port) << label;
    EXPECT_EQ(f.form.ui()("Option2", 0).enabled, c.com1Enabled) << label;
    EXPECT_EQ(f.form.ui()("Option2", 1).enabled, c.com2Enabled) << label;
    // The ticked port option is index port - 1.
    EXPECT_TRUE(f.form.ui()("Option2", c.port - 1).value) << label;
    EXPECT_NE(f.dir.Read("MRVOLTUM.INI").find("COMPORT=" + std::to_string(c.port)),
              std::string::npos)
        << label;
  }
}

TEST(MainFormStartup, NoPortEndsWithTheMessageAndWritesNothing) {
  Fixture f;
  f.serial.available.clear();
  EXPECT_FALSE(f.Load());
  ASSERT_EQ(f.host.messages.size(), 1u);
  EXPECT_EQ(f.host.messages[0].prompt,
            "It does not appear that there is any available communications port.");
  EXPECT_EQ(f.host.messages[0].style, 0);
  EXPECT_EQ(f.host.messages[0].title, "Marvolt Update Manager Trouble");
  EXPECT_TRUE(f.host.ended);
  EXPECT_TRUE(f.form.Ended());
  // A speed of 0 shows that the load stopped before the speed was chosen.
  EXPECT_EQ(f.m.CommSpeed, 0);  // the speed selection never ran
}

TEST(MainFormStartup, SecondCopyEndsSilently) {
  Fixture f;
  f.system.anotherCopy = true;
  // A second copy ends before any message or port probe, and the current directory is left as it
  // was.
  EXPECT_FALSE(f.Load());
  EXPECT_TRUE(f.host.ended);
  EXPECT_TRUE(f.host.messages.empty());
  EXPECT_TRUE(f.serial.opens.empty());
  EXPECT_EQ(f.system.currentDir, f.dir.path());
}

TEST(MainFormStartup, OldShortcutsRemovedOnlyWhereThereIsAWindowsDirectory) {
  Fixture none;
  ASSERT_TRUE(none.Load());
  EXPECT_TRUE(none.fs.deleted.empty());

  Fixture win;
  win.system.windowsDir = "C:\\WINDOWS";
  ASSERT_TRUE(win.Load());
  const std::string folder = "C:\\WINDOWS\\Start Menu\\Programs\\Marvolt Update Manager\\";
  // Four shortcut paths are deleted in this fixed order, and none when there is no system folder.
  EXPECT_EQ(win.fs.deleted,
            (std::vector<std::string>{folder + "COM1 Update of Marvolt.lnk",
                                      folder + "COM2 Update of Marvolt.lnk",
                                      folder + "COM1 PROTOTYPE Marvolt Update.lnk",
                                      folder + "COM2 PROTOTYPE Marvolt Update.lnk"}));
}

TEST(MainFormOptions, SpeedClicksAreStoredAndTheGuardReportsBadIndexes) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  f.form.ui().Raise("Option1", 4, FormEvent::Click);
  EXPECT_EQ(f.m.CommSpeed, 9600);
  EXPECT_EQ(f.ChosenSpeedIndex(), 4);
  EXPECT_NE(f.dir.Read("MRVOLTUM.INI").find("COMSPEED=9600"), std::string::npos);
  // A direct call with index 7 is outside the five options: it reports the index and leaves the
  // speed alone.
  f.form.SpeedOption_Click(7);
  ASSERT_EQ(f.host.messages.size(), 1u);
  EXPECT_EQ(f.host.messages[0].prompt, "Internal error Option1_Click(7)");
  EXPECT_EQ(f.host.messages[0].title, "Marvolt Update Manager Trouble");
  EXPECT_EQ(f.m.CommSpeed, 9600);
}

TEST(MainFormOptions, PortChangeRefusedWhileConnected) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  f.Connect();
  ASSERT_EQ(f.form.ui()("ConnectButton").caption, "Disconnect from Game");
  std::string before = f.dir.Read("MRVOLTUM.INI");
  // While connected the change is refused without a message, the old option is ticked again and
  // the file is untouched.
  f.form.ui().Raise("Option2", 1, FormEvent::Click);
  EXPECT_EQ(f.m.CommPortNumber, 1);
  EXPECT_TRUE(f.form.ui()("Option2", 0).value);
  EXPECT_FALSE(f.form.ui()("Option2", 1).value);
  EXPECT_EQ(f.dir.Read("MRVOLTUM.INI"), before);
  EXPECT_TRUE(f.host.messages.empty());

  // While a connect still runs the caption reads "Connect to Game": the change is accepted.
  f.form.ui().Raise("ConnectButton", -1, FormEvent::Click);
  ASSERT_EQ(f.form.ui()("ConnectButton").caption, "Connect to Game");
  f.form.ConnectButton_Click();
  ASSERT_FALSE(f.form.ui()("ConnectButton").enabled);
  f.form.ui().Raise("Option2", 1, FormEvent::Click);
  EXPECT_EQ(f.m.CommPortNumber, 2);
  EXPECT_NE(f.dir.Read("MRVOLTUM.INI").find("COMPORT=2"), std::string::npos);
}

TEST(MainFormShutdown, BusyGuardsExitCloseAndSuspend) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  f.m.Busy = true;

  f.form.ui().Raise("Command1", -1, FormEvent::Click);
  int cancel = 0;
  // The fifth EventArgs field points at the cancel flag the handler sets.
  f.form.ui().Raise("", -1, FormEvent::QueryUnload, EventArgs{0, 0, 0, 0, &cancel});
  EXPECT_EQ(cancel, 1);
  int suspendCancel = 0;
  // The suspend refusal sets its flag but shows no message, so two messages follow from the two
  // clicks.
  f.form.QuerySuspend(&suspendCancel);
  EXPECT_NE(suspendCancel, 0);
  EXPECT_FALSE(f.host.ended);
  ASSERT_EQ(f.host.messages.size(), 2u);  // the suspend refusal says nothing
  for (const ShownMessage& msg : f.host.messages) {
    EXPECT_EQ(msg.prompt, "Wait until the current process finishes.");
    EXPECT_EQ(msg.style, 0);
    EXPECT_EQ(msg.title, "Marvolt Update Manager");
  }

  f.m.Busy = false;
  cancel = 0;
  f.form.Form_QueryUnload(&cancel);
  EXPECT_EQ(cancel, 0);
  suspendCancel = 0;
  f.form.QuerySuspend(&suspendCancel);
  EXPECT_EQ(suspendCancel, 0);
  // Opening the About box lets the test see that the exit unloads it.
  f.form.AboutButton_Click();
  f.form.ui().Raise("Command1", -1, FormEvent::Click);
  EXPECT_TRUE(f.host.ended);
  EXPECT_FALSE(f.form.about().ui.loaded);  // unload put the About box away
  EXPECT_FALSE(f.form.about().ui.visible);
  EXPECT_EQ(f.host.messages.size(), 2u);
}

// The close box: refused while busy, otherwise the window's own step runs before the unload.
TEST(MainFormShutdown, RequestCloseIsRefusedWhileBusyElseUnloadsAndEnds) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  f.form.AboutButton_Click();
  bool accepted = false;
  f.m.Busy = true;
  // The callback is the window's own close step; while busy it is not run and nothing is unloaded.
  EXPECT_FALSE(f.form.RequestClose([&] { accepted = true; }));
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(f.host.ended);
  EXPECT_TRUE(f.form.about().ui.loaded);
  ASSERT_EQ(f.host.messages.size(), 1u);
  EXPECT_EQ(f.host.messages[0].prompt, "Wait until the current process finishes.");

  f.m.Busy = false;
  // The callback runs before the program ends and before the About box is unloaded.
  EXPECT_TRUE(f.form.RequestClose([&] {
    accepted = true;
    EXPECT_FALSE(f.host.ended);
    EXPECT_TRUE(f.form.about().ui.loaded);
  }));
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(f.host.ended);
  EXPECT_FALSE(f.form.about().ui.loaded);
}

TEST(MainFormShutdown, AFailedUnloadStepLeavesItsReasonAndTheProgramStillEnds) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  // The failing search makes the unload's removal of unpacked files throw; the reason goes to the
  // status log, no message is shown and the program still ends.
  f.fs.fail = true;
  EXPECT_TRUE(f.form.RequestClose());
  EXPECT_TRUE(f.host.ended);
  EXPECT_NE(f.form.statusLog().Text().find(
                "Removing the unpacked update files failed: the disk went away"),
            std::string::npos)
      << f.form.statusLog().Text();
  EXPECT_TRUE(f.host.messages.empty());
}

TEST(MainFormGesture, ShiftCtrlReleaseOverAboutAsksFirst) {
  struct Case {
    int shift;
    int answer;
    bool asked;
    bool sent;
  } cases[] = {
      {3, kIdOk, true, true},   {3, kIdCancel, true, false}, {7, kIdOk, false, false},
      {1, kIdOk, false, false}, {2, kIdOk, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.Load());
    f.host.answers.push_back(c.answer);
    f.form.ui().Raise("AboutButton", -1, FormEvent::MouseUp, EventArgs{1, c.shift, 0, 0, nullptr});
    EXPECT_EQ(f.host.messages.size(), c.asked ? 1u : 0u) << c.shift;
    if (c.asked) {
      EXPECT_EQ(f.host.messages[0].prompt,
                "Click OK to disable update. Click Cancel to leave update in current state.");
      EXPECT_EQ(f.host.messages[0].style, 33);
      EXPECT_EQ(f.host.messages[0].title, "Marvolt Update Manager");
    }
    EXPECT_EQ(f.serial.written.find("romburn disable\r") != std::string::npos, c.sent) << c.shift;
  }
}

}  // namespace
}  // namespace tiltdesk
