// The acquire dialogue stepped tick by tick: each tick hands the link what the console sent since
// the last one and checks what the program sent back.
#include <gtest/gtest.h>

#include <functional>

#include "app/main_form.h"
#include "app/session.h"
#include "common/status_log.h"
#include "fakes.h"
#include "link/game_link.h"
#include "quick_connect.h"
#include "scripted_host.h"
#include "temp_dir.h"

namespace tiltdesk {
namespace {

// Builds the three identity lines that every bootdata reply below carries, each ended with CR LF
// as the console sends them; the relocation line never changes, so cases differ only in game
// number and version.
std::string IdentityLines(const std::string& game, const std::string& version) {
  return "game_id:             " + game + "\r\ngame_version:        " + version +
         "\r\ngame_reloc:          0x00400000\r\n";
}
// The whole reply to "bootdata current": the echoed command, the identity lines and the trailing
// "% " prompt that closes every reply these tests feed in.
std::string Current(const std::string& game, const std::string& version) {
  return "bootdata current\r\n" + IdentityLines(game, version) + "% ";
}
// Adds a boot_image line naming the NOVAX ROM ahead of game 50070 version 0.10; in the paths below
// this reply is what makes the program ask "bootdata flash" where an ordinary game gets "bootdata
// rom".
std::string CurrentNovax() {
  return "bootdata current\r\nboot_image:          NOVAX ROM\r\n" + IdentityLines("50070", "0.10") +
         "% ";
}
// Same layout as Current but echoing "bootdata rom"; on the ordinary path no command follows this
// reply and the dialogue ends connected.
std::string Rom(const std::string& game, const std::string& version) {
  return "bootdata rom\r\n" + IdentityLines(game, version) + "% ";
}
// The reply to "bootdata flash" for game 50070; only the symbol line is passed in because that is
// what the paths vary: kSymbolsOk, with two spaces after "is:", leads on to "romburn enable",
// while "symbol table is: OK" with one space gives the "flash check fails" path.
std::string Flash(const std::string& version, const std::string& symbolLine) {
  return "bootdata flash\r\n" + IdentityLines("50070", version) +
         "magic_cookie:        \"13Dec96\"\r\nboot_state:          0\r\n"
         "im_sys0 is:       OK\r\ngame code is:     OK\r\n" +
         symbolLine + "\r\nim_mask[0-3] are: OK\r\n% ";
}
// A bare line end and prompt, the console's answer to the "\r" that Connect sends.
const char kPromptReply[] = "\r\n% ";
const char kSymbolsOk[] = "symbol table is:  OK";
// Boot monitor text as printed after a reboot, ending in a prompt; a step waiting for a restart
// answers the complete text with "\r".
const char kRestart[] =
    "\r\nMarvolt boot monitor 2.04\r\nim_mask[0-3] are: OK\r\nType('help') for a list of "
    "commands\r\n% ";

// The main window over a stand-in port, started as the program starts (COM1 chosen).
struct Link {
  // currentDir is set before Form_Load so the form loads against the temporary directory; the load
  // itself must report success.
  Link() {
    system.currentDir = dir.path();
    EXPECT_TRUE(form.Form_Load());
  }
  // One tick; returns what the program sent during it.
  std::string Tick(const std::string& fromConsole = "") {
    // Console text is appended to incoming, so anything not yet read from an earlier tick stays
    // queued; written is cleared first so the return value holds only what this tick sent.
    serial.incoming += fromConsole;
    serial.written.clear();
    form.DialogueTick();
    return serial.written;
  }
  // The tests expect "\r" from a Connect that starts a dialogue and "" from one that is refused,
  // disconnects or cannot open its port.
  std::string Connect() {
    serial.written.clear();
    form.ConnectButton_Click();
    return serial.written;
  }
  // Log reads the status lines through a Session over the form; Messages gives the prompts of
  // every message box the scripted host has shown so far.
  std::vector<std::string> Log() { return Session(form).StatusLines(); }
  std::vector<std::string> Messages() const { return host.Prompts(); }
  // The tests read a nonzero Timer1 interval as "the dialogue is still running" and zero as "it
  // has ended".
  int interval() const { return form.ui()("Timer1").interval; }

  TempDir dir;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  // Members are built in declaration order, so form, declared last, is built after the host,
  // system, serial port and file system it is handed; fs must already hold its object when *fs is
  // taken here.
  MainForm form{m, {host, system, serial, *fs}};
};

// One tick's console input and the exact text the program must send during it, done repeat times;
// an empty fromConsole with a repeat count stands for that many silent ticks.
struct Step {
  std::string fromConsole;
  std::string expectSent;
  int repeat = 1;
};

// One whole dialogue and what must hold once it ends: status lines, message prompts, whether it
// ends connected, and the game number and version captions.
struct Path {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  bool connected;
  std::string number, version;
};

TEST(Acquire, EveryPathEndsWithItsStatusLog) {
  // Every path starts with the answer to Connect's "\r", to which the program replies "bootdata
  // current".
  const Step prompt{kPromptReply, "bootdata current\r"};
  // The prefix both update paths share: a NOVAX ROM reply, a flash reply whose checks pass,
  // "romburn enable" acknowledged, then "reboot" sent.
  const std::vector<Step> toReboot = {
      prompt,
      {CurrentNovax(), "bootdata flash\r"},
      {Flash("1.02", kSymbolsOk), "romburn enable\r"},
      {"romburn enable\r\nupdate enabled\r\n% ", "reboot\r"},
  };
  // a is taken by value so the lambda appends to its own copy and returns it, leaving toReboot
  // whole for the second path that uses it.
  auto concat = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In the last path "reboot" is followed by 59 silent ticks, the 60th sends "\r" as the one
  // silent retry, and six more silent ticks fail that retry's first prompt; the counts match the
  // 60 and 6 allowances in WaitingSteps.
  const Path paths[] = {
      {"ordinary game",
       {prompt, {Current("50120", "1.10"), "bootdata rom\r"}, {Rom("50120", "1.10"), ""}},
       {"Connecting to game - completed"},
       {},
       true,
       "Connected to Game 50120",
       "Version 1.10"},
      {"no answer at all",
       {{"", "", 6}},
       {"Connecting to game - failed"},
       {"Cannot connect on com1"},
       false,
       "",
       ""},
      {"50070 / 0.10 without NOVAX ROM",
       {prompt, {Current("50070", "0.10"), "bootdata rom\r"}, {Rom("50070", "0.10"), ""}},
       {"Connecting to game....", "extended connect...standby....",
        "extended connect...part 2 - completed"},
       {},
       true,
       "Connected to Game 50070",
       "Version 0.10"},
      {"NOVAX ROM, flash check fails",
       {prompt,
        {CurrentNovax(), "bootdata flash\r"},
        {Flash("1.02", "symbol table is: OK"), ""},
        {"", "", 2}},
       {"Connecting to game....", "extended connect...standby - completed"},
       {},
       true,
       "Connected to Game 50070",
       "Version 0.10"},
      {"NOVAX ROM, finished update in flash",
       concat(toReboot,
              {
                  {"reboot\r\nrebooting...\r\n% ", ""},
                  {kRestart, "\r"},
                  prompt,
                  {Current("50070", "1.02"), "bootdata rom\r"},
                  {"bootdata rom\r\nboot_image:          NOVAX ROM\r\n" +
                       IdentityLines("50070", "0.10") + "% ",
                   ""},
              }),
       {"Connecting to game....", "extended connect...standby....",
        "Completing previous update to 1.02 ...standby....", "resetting machine - completed"},
       {},
       true,
       "Connected to Game 50070",
       "Version 1.02"},
      {"machine silent after reboot: one silent retry, then the failure",
       concat(toReboot, {{"", "", 59}, {"", "\r"}, {"", "", 6}}),
       {"Connecting to game....", "extended connect...standby....",
        "Completing previous update to 1.02 ...standby....", "resetting machine - failed"},
       {"Cannot connect on com1"},
       false,
       "",
       ""},
  };
  // Each path gets a fresh Link, so no state carries from one path to the next.
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Link link;
    // A started dialogue shows the hourglass and disables the button until it ends.
    ASSERT_EQ(link.Connect(), "\r");
    EXPECT_EQ(link.form.ui().mousePointer, kPointerHourglass);
    EXPECT_FALSE(link.form.ui()("ConnectButton").enabled);
    int tick = 0;
    for (const Step& step : path.steps) {
      for (int i = 0; i < step.repeat; ++i, ++tick) {
        // The timer must still run before every scripted tick, so a path that ends too early fails
        // at its first extra step, and tick numbers the failure across all steps.
        ASSERT_NE(link.interval(), 0) << "tick " << tick;
        ASSERT_EQ(link.Tick(step.fromConsole), step.expectSent) << "tick " << tick;
      }
    }
    // Every dialogue ends with the timer stopped, the port closed and the pointer restored.
    EXPECT_EQ(link.interval(), 0);
    // Besides the stopped timer, the acquire state must be back at idle and the port closed,
    // whether the path succeeded or failed.
    EXPECT_EQ(link.form.link().AcquireState(), kAcquireIdle);
    EXPECT_FALSE(link.serial.IsOpen());
    EXPECT_EQ(link.form.ui().mousePointer, kPointerDefault);
    EXPECT_EQ(link.Log(), path.log);
    EXPECT_EQ(link.Messages(), path.messages);
    // Every box shown on these paths carries kTroubleTitle.
    for (const ShownMessage& msg : link.host.messages) EXPECT_EQ(msg.title, kTroubleTitle);
    EXPECT_TRUE(link.form.ui()("ConnectButton").enabled);
    EXPECT_EQ(link.form.ui()("ConnectButton").caption,
              path.connected ? "Disconnect from Game" : "Connect to Game");
    // Scanning is enabled only when the dialogue ended connected.
    EXPECT_EQ(link.form.ui()("ScanButton").enabled, path.connected);
    EXPECT_EQ(link.form.ui()("GameNumber").caption, path.number);
    EXPECT_EQ(link.form.ui()("GameVersion").caption, path.version);
  }
}

// Five silent ticks after Connect keep the timer running with no message; the sixth ends the
// dialogue.
TEST(Acquire, SilenceFailsOnTheSixthTickNotBefore) {
  Link link;
  link.Connect();
  for (int i = 0; i < 5; ++i) link.Tick();
  EXPECT_NE(link.interval(), 0);
  EXPECT_TRUE(link.host.messages.empty());
  // The failure message goes up with the timer already stopped, so no tick runs under it.
  int intervalDuringMessage = -1;
  // The callback samples the interval at the moment the box is shown; 0 proves the timer was
  // stopped before the box went up.
  link.host.onMsgBox = [&](const ShownMessage&) { intervalDuringMessage = link.interval(); };
  link.Tick();
  EXPECT_EQ(intervalDuringMessage, 0);
  EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
  // The port can be had again: a second Connect runs the whole dialogue.
  EXPECT_EQ(link.Connect(), "\r");
  EXPECT_EQ(link.Tick(kPromptReply), "bootdata current\r");
}

// The tick with text is not counted as silent, yet it does not restart the count either: after it
// only one more silent tick is allowed before the failure, six silent ticks in all.
TEST(Acquire, DataDoesNotRestoreTheIdleCount) {
  Link link;
  link.Connect();
  // Five silent ticks, then text without a prompt, then one more silent tick: the step fails.
  for (int i = 0; i < 5; ++i) link.Tick();
  link.Tick("Marvolt boot monitor");
  EXPECT_NE(link.interval(), 0);
  link.Tick();
  EXPECT_EQ(link.interval(), 0);
  EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
}

// Each flood is half the limit plus one byte, so one stays under it and two exceed it; with a
// limit of 1000, 501 bytes wait and 1002 end the step with the buffer emptied and the failure
// shown.
TEST(Acquire, AReplyBeyondTheBufferLimitEndsTheStep) {
  Link link;
  link.Connect();
  link.Tick(kPromptReply);
  std::string flood(GameLink::kConsoleBufferLimit / 2 + 1, 'x');
  link.Tick(flood);
  EXPECT_NE(link.interval(), 0);
  link.Tick(flood);
  EXPECT_EQ(link.interval(), 0);
  EXPECT_TRUE(link.form.link().ConsoleBuffer().empty());
  EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
}

TEST(Acquire, RepliesSplitAnywhereOrWithOtherLineEndsGiveTheSameGame) {
  const char* const eols[] = {"\r\n", "\n", "\r", "\n\r"};
  const char* const eolNames[] = {"CR LF", "LF", "CR", "LF CR"};
  for (int e = 0; e < 4; ++e) {
    const char* eol = eols[e];
    // Turns each CR LF pair into the chosen line end, skipping the LF with the extra ++i; compare
    // on the last character sees only one character, so it cannot match there.
    auto withEol = [&](std::string text) {
      std::string out;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
          out += eol;
          ++i;
        } else {
          out += text[i];
        }
      }
      return out;
    };
    const std::string current = withEol(Current("50210", "2.05"));
    const std::string rom = withEol(Rom("50210", "2.05"));
    // Cuts run from 1 to size - 1 so both halves are never empty; the first half alone must send
    // nothing, and only the second completes the reply.
    for (size_t cut = 1; cut < current.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << eolNames[e] << ", cut at " << cut);
      Link link;
      link.Connect();
      ASSERT_EQ(link.Tick(withEol(kPromptReply)), "bootdata current\r");
      ASSERT_EQ(link.Tick(current.substr(0, cut)), "");
      ASSERT_EQ(link.Tick(current.substr(cut)), "bootdata rom\r");
      // "rom" is four characters shorter than "current", so the same cut can reach past the ROM
      // reply; clamping to size - 1 keeps its second part nonempty.
      size_t romCut = cut < rom.size() ? cut : rom.size() - 1;
      ASSERT_EQ(link.Tick(rom.substr(0, romCut)), "");
      ASSERT_EQ(link.Tick(rom.substr(romCut)), "");
      ASSERT_EQ(link.form.ui()("GameNumber").caption, "Connected to Game 50210");
      ASSERT_EQ(link.form.ui()("GameVersion").caption, "Version 2.05");
    }
  }
}

// From Connect to "reboot" on a NOVAX ROM machine with a finished update in flash.
void ConnectUntilReboot(Link& link) {
  // ASSERTs here return only from this helper, so every caller checks HasFatalFailure before going
  // on.
  link.Connect();
  ASSERT_EQ(link.Tick(kPromptReply), "bootdata current\r");
  ASSERT_EQ(link.Tick(CurrentNovax()), "bootdata flash\r");
  ASSERT_EQ(link.Tick(Flash("1.02", kSymbolsOk)), "romburn enable\r");
  // The acknowledgement here has no "update enabled" line, and "reboot" is still expected.
  ASSERT_EQ(link.Tick("romburn enable\r\n% "), "reboot\r");
}

// Ticks a silent console until the dialogue ends; returns the number of ticks and everything the
// program sent meanwhile.
int TicksUntilTheDialogueEnds(Link& link, std::string* sent) {
  // The cap of 1000 bounds the loop if the dialogue never ends; everything sent is gathered across
  // ticks into *sent.
  int ticks = 0;
  while (link.interval() != 0 && ticks < 1000) {
    *sent += link.Tick();
    ++ticks;
  }
  return ticks;
}

TEST(Acquire, EveryNewDialogueIgnoresWhatTheLastOneReceived) {
  struct Case {
    const char* what;
    std::function<void(Link&)> upToTheNewDialogue;  // ends right after it sent its "\r"
    const char* lastLogLine;
  } cases[] = {
      {"connect, disconnect, connect again",
       [](Link& link) {
         // After this helper the form shows a connected game, so the first Connect disconnects and
         // only the second starts a new dialogue.
         ConnectToAnsweringConsole(link.form, link.serial);
         ASSERT_EQ(link.form.ui()("ConnectButton").caption, "Disconnect from Game");
         link.Connect();
         ASSERT_EQ(link.Connect(), "\r");
       },
       "Connecting to game - failed"},
      {"machine dead after reboot: the silent retry",
       [](Link& link) {
         ConnectUntilReboot(link);
         // The echo and the prompt that answered "reboot", then the machine goes down for good.
         ASSERT_EQ(link.Tick("reboot\r\n% "), "");
         // 59 silent ticks after the echo keep waiting; the 60th sends "\r", the silent retry that
         // opens the new dialogue.
         for (int i = 0; i < 59; ++i) ASSERT_EQ(link.Tick(), "") << i;
         ASSERT_EQ(link.Tick(), "\r");
       },
       "resetting machine - failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    c.upToTheNewDialogue(link);
    // A failed ASSERT inside the lambda leaves only the lambda, so the test returns here rather
    // than running on a half-prepared link.
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(link.form.link().AcquireState(), kAcquirePrompt);
    // The silent console gets no command and fails after the first prompt's six ticks.
    std::string sent;
    // Whatever the earlier dialogue left behind, a silent console gets no command and fails after
    // exactly the first prompt's six ticks.
    EXPECT_EQ(TicksUntilTheDialogueEnds(link, &sent), 6);
    EXPECT_EQ(sent, "");
    EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
    EXPECT_EQ(link.Log().back(), c.lastLogLine);
  }
}

// Where a step waits: what brings the link there, its silent allowance, and what the program sends
// when the step ends with the console's complete answer.
struct WaitingStep {
  const char* what;
  std::function<void(Link&)> toStep;
  // Silent ticks the step allows before it times out: 6 for the first prompt, 60 after "bootdata
  // current" and after a reboot, 180 after a flash run.
  int idleTicks;
  std::string answer;
  std::string sentOnAnswer;
  bool userConnect;  // a time-out there is told to the user (else the silent retry comes)
};

// The four waiting steps that both talking-console tests run through, each from a fresh Link.
std::vector<WaitingStep> WaitingSteps() {
  return {
      {"first prompt, the machine printing its boot log", [](Link& link) { link.Connect(); }, 6,
       kPromptReply, "bootdata current\r", true},
      {"reply to bootdata current",
       [](Link& link) {
         link.Connect();
         link.Tick(kPromptReply);
       },
       60, Current("50120", "1.10"), "bootdata rom\r", true},
      {"restart after reboot", [](Link& link) { ConnectUntilReboot(link); }, 60, kRestart, "\r",
       false},
      {"restart after a flash run",
       [](Link& link) {
         ConnectToAnsweringConsole(link.form, link.serial);
         link.form.link().AwaitRestartAfterFlash();
       },
       180, kRestart, "\r", false},
  };
}

TEST(Acquire, TextWithoutAPromptDoesNotWearDownTheSilentAllowance) {
  for (const WaitingStep& step : WaitingSteps()) {
    SCOPED_TRACE(step.what);
    Link link;
    step.toStep(link);
    if (testing::Test::HasFatalFailure()) return;
    // Text on every tick for all but the last tick of the talking cap: far longer than any boot
    // log, and more than twice every silent allowance.
    for (int i = 0; i < GameLink::kMaxTalkingTicks - 1; ++i)
      ASSERT_EQ(link.Tick("self test block passed\r\n"), "") << i;
    // The silent allowance is still whole: all but its last tick may pass.
    for (int i = 0; i < step.idleTicks - 1; ++i) ASSERT_EQ(link.Tick(), "") << i;
    // After the text ticks and idleTicks - 1 silent ticks the timer must still run, so neither
    // kind of tick wore the other's allowance down.
    ASSERT_NE(link.interval(), 0);
    // The complete answer then ends the step with its usual command and no box shown.
    EXPECT_EQ(link.Tick(step.answer), step.sentOnAnswer);
    EXPECT_TRUE(link.host.messages.empty());
  }
}

TEST(Acquire, AConsoleThatNeverStopsTalkingEndsAtTheTalkingCap) {
  for (const WaitingStep& step : WaitingSteps()) {
    SCOPED_TRACE(step.what);
    Link link;
    step.toStep(link);
    if (testing::Test::HasFatalFailure()) return;
    // The state is read before the noise so the non-user steps can be checked to have waited in
    // the restart state.
    const int step0 = link.form.link().AcquireState();
    int ticks = 0;
    std::string sent;
    // The loop stops at the first tick that sends anything or stops the timer; the noise ends in
    // "%" without the space of the "% " prompt the replies close with.
    while (sent.empty() && link.interval() != 0 && ticks < 1000) {
      sent = link.Tick("noise without a prompt %");
      ++ticks;
    }
    EXPECT_EQ(ticks, GameLink::kMaxTalkingTicks);
    // Where the user connected, hitting the cap fails the connect with the usual message and log
    // line; elsewhere it turns into the silent retry, which sends "\r", starts a new prompt wait
    // and empties the buffer.
    if (step.userConnect) {
      EXPECT_EQ(link.interval(), 0);
      EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
      EXPECT_EQ(link.Log().back(), "Connecting to game - failed");
    } else {
      // Like silence: the one silent retry of an automatic reconnect begins.
      EXPECT_EQ(step0, kAcquireRestart);
      EXPECT_EQ(sent, "\r");
      EXPECT_EQ(link.form.link().AcquireState(), kAcquirePrompt);
      EXPECT_TRUE(link.form.link().ConsoleBuffer().empty());
    }
  }
}

TEST(Acquire, ARestartThatNeverStopsTalkingEndsAtTheBufferCap) {
  Link link;
  ConnectUntilReboot(link);
  // A restart fed 64 KiB on every tick never goes silent, so only the buffer limit can end its
  // wait.
  const std::string chunk(64 * 1024, '.');
  int ticks = 0;
  std::string sent;
  while (sent.empty() && ticks < 1000) {
    sent = link.Tick(chunk);
    ++ticks;
  }
  // The cap ends the wait like silence: the one silent retry of an automatic reconnect begins.
  EXPECT_EQ(ticks, static_cast<int>(GameLink::kConsoleBufferLimit / chunk.size()) + 1);
  EXPECT_EQ(sent, "\r");
  EXPECT_EQ(link.form.link().AcquireState(), kAcquirePrompt);
}

TEST(Acquire, RestartWaitsForItsOutputAndAFinalPrompt) {
  for (const char* restartText : {"im_mask[0-3] are: OK\r\n", "Type('help')\r\n"}) {
    SCOPED_TRACE(restartText);
    Link link;
    link.Connect();
    link.Tick(kPromptReply);
    link.Tick(CurrentNovax());
    link.Tick(Flash("1.02", kSymbolsOk));
    ASSERT_EQ(link.Tick("romburn enable\r\n% "), "reboot\r");
    // After "reboot" the link waits in the restart state and, once connected, counts as connected
    // after a restart.
    EXPECT_EQ(link.form.link().AcquireState(), kAcquireRestart);
    EXPECT_EQ(link.form.link().ConnectMode(), kConnectAfterRestart);
    // The prompt that answered "reboot" and a prompt amid restart output that is not yet
    // complete both leave the step waiting.
    EXPECT_EQ(link.Tick("reboot\r\n% "), "");
    EXPECT_EQ(link.Tick("\r\nboot monitor\r\n"), "");
    EXPECT_EQ(link.Tick(restartText), "");
    EXPECT_EQ(link.Tick("% "), "\r");
    EXPECT_EQ(link.form.link().AcquireState(), kAcquirePrompt);
  }
}

// With the same game number in both replies the current version stays; with a different number the
// ROM's number and version are shown.
TEST(Acquire, TheRomImageDecidesOnlyWhenItsNumberDiffers) {
  struct Case {
    std::string romGame, romVersion;
    std::string number, version;
  } cases[] = {
      {"50120", "1.05", "Connected to Game 50120", "Version 1.10"},
      {"50210", "2.00", "Connected to Game 50210", "Version 2.00"},
  };
  for (const Case& c : cases) {
    Link link;
    link.Connect();
    link.Tick(kPromptReply);
    link.Tick(Current("50120", "1.10"));
    link.Tick(Rom(c.romGame, c.romVersion));
    EXPECT_EQ(link.form.ui()("GameNumber").caption, c.number);
    EXPECT_EQ(link.form.ui()("GameVersion").caption, c.version);
  }
}

TEST(Acquire, AVersionWithoutPointIsReportedAndTheOldVersionKept) {
  Link link;
  // The game already on record is 1.10, so the caption can be checked to keep it when the new
  // version is rejected.
  link.m.ConnectedGame = {50120, 1.10};
  link.Connect();
  link.Tick(kPromptReply);
  link.Tick("bootdata current\r\ngame_id:             50120\r\ngame_version:        110\r\n% ");
  link.Tick(Rom("50120", "1.05"));
  ASSERT_FALSE(link.host.messages.empty());
  // The prompt text is checked as the program writes it, and the game still ends connected.
  EXPECT_EQ(link.host.messages[0].prompt, "Internal trouble: GAME VERSION <        11>");
  EXPECT_EQ(link.host.messages[0].title, kTroubleTitle);
  EXPECT_EQ(link.form.ui()("GameVersion").caption, "Version 1.10");
  EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Disconnect from Game");
}

TEST(Acquire, AVersionWithoutPointIsToldOncePerReply) {
  const std::string noPoint =
      "bootdata current\r\ngame_id:             50120\r\n"
      "game_version:        110\r\ngame_reloc:          0x00400000\r\n% ";
  // substr(16) drops the 16 characters of "bootdata current", keeping the rest of the reply from
  // its first CR LF, so romNoPoint is the same bad reply echoing "bootdata rom".
  const std::string romNoPoint = "bootdata rom" + noPoint.substr(16);
  struct Case {
    const char* what;
    std::string current, rom;
    size_t boxes;
  } cases[] = {
      // The reply to "bootdata current" is read while it arrives and again when it is complete.
      {"current reply", noPoint, Rom("50120", "1.05"), 1},
      {"current and ROM replies", noPoint, romNoPoint, 2},
      {"ROM reply", Current("50120", "1.10"), romNoPoint, 1},
  };
  // One box per bad reply: the current reply, though read twice, gives one; bad current and ROM
  // replies give two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    link.Connect();
    link.Tick(kPromptReply);
    link.Tick(c.current);
    link.Tick(c.rom);
    EXPECT_EQ(link.Messages(), std::vector<std::string>(c.boxes,
                                                        "Internal trouble: GAME VERSION "
                                                        "<        11>"));
    EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Disconnect from Game");
  }
}

TEST(Acquire, AWaitingUpdateIsCompletedAtMostOncePerConnect) {
  Link link;
  ConnectUntilReboot(link);
  ASSERT_EQ(link.Tick("reboot\r\n% "), "");
  ASSERT_EQ(link.Tick(kRestart), "\r");
  ASSERT_EQ(link.Tick(kPromptReply), "bootdata current\r");
  // "romburn enable" did not take: the machine is back on the NOVAX ROM, the update still waiting.
  // It is connected as it is, with no second restart.
  EXPECT_EQ(link.Tick(CurrentNovax()), "");
  EXPECT_EQ(link.Tick(), "");
  EXPECT_EQ(link.interval(), 0);
  EXPECT_EQ(link.form.ui()("GameNumber").caption, "Connected to Game 50070");
  EXPECT_EQ(link.form.ui()("GameVersion").caption, "Version 0.10");
  EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Disconnect from Game");
  EXPECT_EQ(link.Log().back(),
            "previous update did not take; connecting to the machine as it is - completed");
  EXPECT_TRUE(link.host.messages.empty());

  // The next Connect tries the waiting update again, once.
  link.Connect();
  // The first Connect disconnects; the second starts over and again asks "bootdata flash", so the
  // update is tried afresh on each new connect.
  link.Connect();
  ASSERT_EQ(link.Tick(kPromptReply), "bootdata current\r");
  EXPECT_EQ(link.Tick(CurrentNovax()), "bootdata flash\r");
}

TEST(Acquire, TheDialogueKeepsThePortItOpened) {
  struct Case {
    const char* what;
    std::function<void(Link&)> toStep;
    std::function<void(Link&)> rest;
  } cases[] = {
      {"the time-out names it", [](Link& link) { link.Connect(); },
       [](Link& link) {
         for (int i = 0; i < 6; ++i) link.Tick();
         EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
       }},
      {"the restart reopens it", [](Link& link) { ConnectUntilReboot(link); },
       [](Link& link) {
         link.Tick("reboot\r\n% ");
         ASSERT_EQ(link.Tick(kRestart), "\r");
         EXPECT_EQ(link.serial.openPort, 1);
         EXPECT_EQ(link.Tick(kPromptReply), "bootdata current\r");
       }},
      {"the silent retry reopens it", [](Link& link) { ConnectUntilReboot(link); },
       [](Link& link) {
         // The 60th silent tick after "reboot" is the retry, which reopens port 1 and starts a
         // prompt wait; six more silent ticks fail it, naming com1.
         for (int i = 0; i < 60; ++i) link.Tick();
         EXPECT_EQ(link.serial.openPort, 1);
         EXPECT_EQ(link.form.link().AcquireState(), kAcquirePrompt);
         for (int i = 0; i < 6; ++i) link.Tick();
         EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    c.toStep(link);
    if (testing::Test::HasFatalFailure()) return;
    // The dialogue opened port 1 before the user's choice changes.
    ASSERT_EQ(link.serial.openPort, 1);
    // Com2 is chosen while the dialogue runs.
    link.form.ui().ChooseOption("Option2", 1);
    // The click moves CommPortNumber to 2 while the dialogue runs; each case then checks that
    // time-outs, restarts and retries still use port 1.
    link.form.PortOption_Click(1);
    ASSERT_EQ(link.m.CommPortNumber, 2);
    c.rest(link);
    EXPECT_EQ(link.form.link().DialoguePort(), 1);
  }
  // The choice applies from the next Connect.
  Link link;
  link.form.ui().ChooseOption("Option2", 1);
  link.form.PortOption_Click(1);
  link.Connect();
  EXPECT_EQ(link.serial.openPort, 2);
  for (int i = 0; i < 6; ++i) link.Tick();
  EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com2"});
}

TEST(Acquire, APortGoneOrHeldAfterAFlashIsReportedAtOnce) {
  struct Case {
    const char* what;
    bool goneBeforeTheWait;  // else it goes during the wait
    bool comesBack;          // a fresh device under the same name
  } cases[] = {
      {"gone before the wait", true, false},
      {"gone during the wait", false, false},
      {"gone and straight back during the wait", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    ConnectToAnsweringConsole(link.form, link.serial);
    link.host.messages.clear();
    // Removing port 1 before the wait makes its reopening fail at once.
    if (c.goneBeforeTheWait) link.serial.available.erase(1);
    link.form.link().AwaitRestartAfterFlash();
    if (!c.goneBeforeTheWait) {
      // During the wait the port first delivers some text and then is lost; when comesBack is set
      // port 1 stays available, so the fresh device can be opened under the same name.
      link.Tick("reboot\r\n");
      link.serial.lost = true;
      if (!c.comesBack) link.serial.available.erase(1);
      link.Tick();
    }
    // A port that came back gets the restart text answered with "\r" and no box shown.
    if (c.comesBack) {
      EXPECT_NE(link.interval(), 0);
      EXPECT_EQ(link.Tick(kRestart), "\r");
      EXPECT_TRUE(link.host.messages.empty());
      continue;
    }
    EXPECT_EQ(link.interval(), 0);
    // A port that is gone fails at once with a second line, "no such port", the port closed and
    // the button and pointer restored.
    EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1\nno such port"});
    EXPECT_FALSE(link.serial.IsOpen());
    EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Connect to Game");
    EXPECT_TRUE(link.form.ui()("ConnectButton").enabled);
    EXPECT_EQ(link.form.ui().mousePointer, kPointerDefault);
  }
}

TEST(Acquire, APortThatCannotBeOpenedFailsTheConnect) {
  Link link;
  link.serial.available.erase(1);
  // Nothing is sent and the timer never starts; the message, log line and restored controls match
  // a failed dialogue.
  EXPECT_EQ(link.Connect(), "");
  EXPECT_EQ(link.interval(), 0);
  EXPECT_EQ(link.Messages(), std::vector<std::string>{"Cannot connect on com1\nno such port"});
  EXPECT_EQ(link.Log(), std::vector<std::string>{"Connecting to game - failed"});
  EXPECT_TRUE(link.form.ui()("ConnectButton").enabled);
  EXPECT_EQ(link.form.ui().mousePointer, kPointerDefault);
}

TEST(ConnectButton, RefusedWhileBusyAndDisconnectsWhenConnected) {
  Link link;
  // While Busy, Connect is refused with kBusyMessage under kNoticeTitle.
  link.m.Busy = true;
  EXPECT_EQ(link.Connect(), "");
  EXPECT_EQ(link.Messages(), std::vector<std::string>{kBusyMessage});
  EXPECT_EQ(link.host.messages[0].title, kNoticeTitle);
  link.m.Busy = false;
  link.host.messages.clear();

  link.Connect();
  link.Tick(kPromptReply);
  link.Tick(Current("50120", "1.10"));
  link.Tick(Rom("50120", "1.10"));
  link.form.ui()("UpdateButton").enabled = true;
  link.form.ui()("UpdateListBox").items = {"an update"};
  link.form.ui()("UpdatePartsOptions", 1).value = true;
  link.form.ui()("UpdatePartsOptions", 1).enabled = true;
  // Connecting again while connected disconnects: captions and update controls are cleared,
  // scanning is enabled, yet ConnectedGame keeps the game number 50120.
  link.Connect();
  EXPECT_EQ(link.Log(),
            (std::vector<std::string>{"Connecting to game - completed", "Disconnected from Game"}));
  EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Connect to Game");
  EXPECT_EQ(link.form.ui()("GameNumber").caption, "");
  EXPECT_EQ(link.form.ui()("GameVersion").caption, "");
  EXPECT_FALSE(link.form.ui()("UpdateButton").enabled);
  EXPECT_TRUE(link.form.ui()("UpdateListBox").items.empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(link.form.ui()("UpdatePartsOptions", i).value);
    EXPECT_FALSE(link.form.ui()("UpdatePartsOptions", i).enabled);
  }
  EXPECT_TRUE(link.form.ui()("ScanButton").enabled);
  EXPECT_EQ(link.m.ConnectedGame.Number, 50120);
  // A later Connect runs the whole dialogue again.
  EXPECT_EQ(link.Connect(), "\r");
}

TEST(StatusLog, FinishReplacesTheFourPointsOnlyWhenTheMessageHasThem) {
  MainModule m;
  std::string text;
  StatusLog log(m, text);
  m.StatusMessage = "Scanning....";
  // "Scanning...." loses its four points when finished with an empty suffix, while "Copied" keeps
  // its text and takes the suffix; lines are joined by CR LF.
  log.AppendStatusLine();
  log.FinishStatusLine("");
  m.StatusMessage = "Copied";
  log.AppendStatusLine();
  log.FinishStatusLine(" - 3 files");
  EXPECT_EQ(text, "Scanning\r\nCopied - 3 files");
}

TEST(RomburnDisable, SendsOnTheChosenPortAndEndsQuietly) {
  Link link;
  link.form.ui().ChooseOption("Option2", 1);
  link.form.PortOption_Click(1);
  link.form.ui()("StatusText").caption = "Connecting to game - completed";
  link.form.ui()("ConnectButton").caption = "Disconnect from Game";
  link.serial.written.clear();
  // The command goes out on the chosen port 2 at 9600,N,8,1, under its own connect mode.
  link.form.link().SendRomburnDisable();
  EXPECT_EQ(link.serial.written, "romburn disable\r");
  EXPECT_EQ(link.serial.openPort, 2);
  EXPECT_EQ(link.serial.openSettings, "9600,N,8,1");
  EXPECT_EQ(link.form.link().ConnectMode(), kConnectDisableCommand);
  link.Tick("romburn disable\r\nupdate disabled\r\n% ");
  EXPECT_TRUE(link.form.link().ConsoleBuffer().empty());
  // After the reply is read and the buffer emptied, nine silent ticks keep the timer running and
  // the tenth ends the wait with the port closed, no box shown and the status and button captions
  // untouched.
  for (int i = 0; i < 9; ++i) link.Tick();
  EXPECT_NE(link.interval(), 0);
  link.Tick();
  EXPECT_EQ(link.interval(), 0);
  EXPECT_FALSE(link.serial.IsOpen());
  EXPECT_TRUE(link.host.messages.empty());
  EXPECT_EQ(link.form.ui()("StatusText").caption, "Connecting to game - completed");
  EXPECT_EQ(link.form.ui()("ConnectButton").caption, "Disconnect from Game");
}

TEST(RomburnDisable, WaitsForARunningConnectOrProgramRun) {
  for (bool busy : {false, true}) {
    Link link;
    if (busy) {
      link.m.Busy = true;
    } else {
      link.Connect();
    }
    link.serial.written.clear();
    // While Busy, or during a running connect, nothing is sent and the busy message is shown; a
    // running connect keeps its user connect mode.
    link.form.link().SendRomburnDisable();
    EXPECT_EQ(link.serial.written, "");
    EXPECT_EQ(link.Messages(), std::vector<std::string>{kBusyMessage});
    if (!busy) {
      EXPECT_EQ(link.form.link().ConnectMode(), kConnectByUser);
    }
  }
}

TEST(RomburnDisable, TheGestureAsksFirst) {
  Link link;
  link.host.answers = {kIdCancel};
  // The gesture first asks with an OK/Cancel question; on Cancel nothing is sent, and the second
  // gesture ends with the command sent.
  link.form.AboutButton_MouseUp(1, 3, 0, 0);
  ASSERT_EQ(link.host.messages.size(), 1u);
  EXPECT_EQ(link.host.messages[0].style, kMbOkCancel + kMbQuestion);
  EXPECT_EQ(link.serial.written, "");
  link.form.AboutButton_MouseUp(1, 3, 0, 0);
  EXPECT_EQ(link.serial.written, "romburn disable\r");
}

}  // namespace
}  // namespace tiltdesk
