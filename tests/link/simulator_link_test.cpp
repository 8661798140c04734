// The whole dialogue on a real pseudo-terminal against the console simulator. Ticks are driven
// here; between them the test waits (bounded) for the console's text instead of for time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/session.h"
#include "console_simulator.h"
#include "fakes.h"
#include "link/game_link.h"
#include "port_holder.h"
#include "scripted_host.h"
#include "serial_port.h"
#include "temp_dir.h"

extern char** environ;

namespace tiltdesk {
namespace {

// The main window with the real serial layer, COM1 mapped to the simulator's link.
struct Station {
  // COM1 maps to a file in a fresh temp folder, which the simulator creates as its link. COM2 maps
  // to a name that nothing here creates.
  Station() : link(dir.File("com1")) {
    paths.Set(1, link);
    paths.Set(2, dir.File("no-com2"));
    serial = MakeRealSerialPort(paths);
    // The services are built from serial and fs, so both must exist first. fs is set by its member
    // initializer before the constructor body runs.
    form = std::make_unique<MainForm>(m, MainFormServices{host, system, *serial, *fs});
    system.currentDir = dir.path();
  }
  bool Load() { return form->Form_Load(); }
  // The timer's interval stands for a running dialogue: Run keeps ticking while it is non-zero.
  int interval() const { return form->ui()("Timer1").interval; }
  // Ticks until the dialogue ends (or maxTicks). Before each tick waits up to waitMs for text,
  // unless the step can go on with what it holds (a complete reply kept for the next step).
  int Run(int waitMs, int maxTicks = 1000) {
    int ticks = 0;
    // The loop ends when the timer is switched off or maxTicks ticks have run. The returned count
    // lets tests check how many ticks a dialogue took.
    while (interval() != 0 && ticks < maxTicks) {
      const std::string& buffer = form->link().ConsoleBuffer();
      // A buffer that ends in the prompt "% " holds a whole reply, so the tick can act on it
      // without waiting. A buffer shorter than two bytes never counts as complete.
      bool complete = buffer.size() >= 2 && buffer.compare(buffer.size() - 2, 2, "% ") == 0;
      if (!complete || form->link().AcquireState() == kAcquireRestart)
        form->port().WaitReadable(waitMs);
      form->DialogueTick();
      ++ticks;
    }
    return ticks;
  }
  // Status lines are read through a Session over the form. Messages are the prompts the scripted
  // host received.
  std::vector<std::string> Log() const { return Session(*form).StatusLines(); }
  std::vector<std::string> Messages() const { return host.Prompts(); }

  TempDir dir;
  std::string link;
  SerialPortPaths paths;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  std::unique_ptr<SerialPort> serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  std::unique_ptr<MainForm> form;
};

TEST(SimulatorLink, OrdinaryConnectInEveryReplyShape) {
  struct Case {
    std::vector<std::string> options;
    std::string number, version;
    int ticks;
  } cases[] = {
      {{"--game", "50210", "--version", "2.05"}, "Connected to Game 50210", "Version 2.05", 3},
      {{"--eol", "mixed", "--no-echo"}, "Connected to Game 50120", "Version 1.10", 3},
      {{"--pad", "102400"}, "Connected to Game 50120", "Version 1.10", 0},
      {{"--scenario", "split", "--split-delay", "50"},
       "Connected to Game 50120",
       "Version 1.10",
       0},
      {{"--scenario", "restart", "--boot-delay", "200"},
       "Connected to Game 50120",
       "Version 1.10",
       0},
      {{"--rom-game", "50300", "--rom-version", "0.5"},
       "Connected to Game 50300",
       "Version 0.50",
       3},
  };
  // Each option set gets a fresh station and simulator, so no buffer, port or form state carries
  // over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    Station station;
    Simulator sim(CONSOLESIM_PATH, station.link, c.options);
    ASSERT_TRUE(sim.ready());
    ASSERT_TRUE(station.Load());
    station.form->ConnectButton_Click();
    int ticks = station.Run(kWatchdogMs);
    // A console that answers at once is acquired in the three ticks the protocol needs.
    if (c.ticks) {
      // A ticks value of 0 skips this count for the padded, split and restart replies.
      EXPECT_EQ(ticks, c.ticks);
    }
    EXPECT_EQ(station.Log(), std::vector<std::string>{"Connecting to game - completed"});
    EXPECT_TRUE(station.host.messages.empty());
    EXPECT_EQ(station.form->ui()("GameNumber").caption, c.number);
    EXPECT_EQ(station.form->ui()("GameVersion").caption, c.version);
    // After an ordinary connect completes, the port is closed again.
    EXPECT_FALSE(station.serial->IsOpen());
    // Even after a reply padded to 100 KiB, the console buffer must end below kConsoleBufferLimit.
    EXPECT_LT(station.form->link().ConsoleBuffer().size(), GameLink::kConsoleBufferLimit);
  }
}

TEST(SimulatorLink, ExtendedConnectCompletesTheUpdateAndAcquiresTheRestartedMachine) {
  Station station;
  Simulator sim(CONSOLESIM_PATH, station.link,
                {"--scenario", "novax-flash", "--flash-version", "1.07", "--reboot-delay", "200"});
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(station.Load());
  station.form->ConnectButton_Click();
  station.Run(kWatchdogMs);
  // The flash scenario gives four status lines in this order. The acquired version is the one
  // passed as --flash-version.
  EXPECT_EQ(station.Log(),
            (std::vector<std::string>{"Connecting to game....", "extended connect...standby....",
                                      "Completing previous update to 1.07 ...standby....",
                                      "resetting machine - completed"}));
  EXPECT_TRUE(station.host.messages.empty());
  EXPECT_EQ(station.form->ui()("GameNumber").caption, "Connected to Game 50070");
  EXPECT_EQ(station.form->ui()("GameVersion").caption, "Version 1.07");
  EXPECT_EQ(station.form->ui()("ConnectButton").caption, "Disconnect from Game");
}

TEST(SimulatorLink, AnUpdateThatDoesNotTakeRestartsTheMachineOnlyOnce) {
  Station station;
  Simulator sim(CONSOLESIM_PATH, station.link,
                {"--scenario", "novax-flash", "--enable-ignored", "--reboot-delay", "100"});
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(station.Load());
  station.form->ConnectButton_Click();
  // Each round of the extended connect takes a few ticks; endless restarts run into this bound.
  station.Run(kWatchdogMs, 100);
  // An interval of 0 shows the dialogue ended within the 100-tick bound rather than restarting
  // again and again.
  EXPECT_EQ(station.interval(), 0);
  // Only one "resetting machine" line appears. The second extended connect accepts the machine as
  // it is, still at version 0.10.
  EXPECT_EQ(station.Log(),
            (std::vector<std::string>{
                "Connecting to game....", "extended connect...standby....",
                "Completing previous update to 1.02 ...standby....", "resetting machine....",
                "extended connect...standby....",
                "previous update did not take; connecting to the machine as it is - completed"}));
  EXPECT_TRUE(station.host.messages.empty());
  EXPECT_EQ(station.form->ui()("GameVersion").caption, "Version 0.10");
  EXPECT_EQ(station.form->ui()("ConnectButton").caption, "Disconnect from Game");
}

// After a flash run the program opens the port again to wait for the restarted machine.
TEST(SimulatorLink, APortHeldOrGoneAfterAFlashIsReportedAtOnceWithItsCause) {
  // With held set, another process holds the link before the wait starts. Otherwise the simulator
  // is killed during the wait, so the device disappears.
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held by another program" : "gone during the wait");
    Station station;
    auto sim =
        std::make_unique<Simulator>(CONSOLESIM_PATH, station.link, std::vector<std::string>{});
    ASSERT_TRUE(sim->ready());
    ASSERT_TRUE(station.Load());
    station.form->ConnectButton_Click();
    station.Run(kWatchdogMs);
    ASSERT_EQ(station.form->ui()("ConnectButton").caption, "Disconnect from Game");
    std::unique_ptr<Holder> holder;
    if (held) {
      holder = std::make_unique<Holder>(station.link, false);
      ASSERT_TRUE(holder->held());
    }
    // The reopen wait is started directly, without a flash run.
    station.form->link().AwaitRestartAfterFlash();
    if (!held) {
      // In the gone case the wait must still be running when the simulator dies.
      ASSERT_NE(station.interval(), 0);
      sim->Stop(SIGKILL);
      sim.reset();
      // Exactly one tick: the loss is reported at once, not after a watchdog wait.
      EXPECT_EQ(station.Run(kWatchdogMs), 1);
    }
    EXPECT_EQ(station.interval(), 0);
    ASSERT_EQ(station.Messages().size(), 1u);
    const std::string message = station.Messages()[0];
    // rfind at position 0 tests for a prefix. The message starts with the port line, and the cause
    // follows it.
    EXPECT_EQ(message.rfind("Cannot connect on com1\n", 0), 0u) << message;
    if (held) {
      // The cause names the holding program and the pid taken from the Holder.
      EXPECT_NE(message.find("in use by another program (com-holder, pid " +
                             std::to_string(holder->pid()) + ")"),
                std::string::npos)
          << message;
    }
    // After the failure the form is back in its disconnected state, with the port closed.
    EXPECT_EQ(station.form->ui()("ConnectButton").caption, "Connect to Game");
    EXPECT_FALSE(station.serial->IsOpen());
  }
}

TEST(SimulatorLink, BrokenFlashStatusFallsBackToTheNovaxRom) {
  Station station;
  Simulator sim(CONSOLESIM_PATH, station.link,
                {"--scenario", "novax-broken", "--broken-line", "3"});
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(station.Load());
  station.form->ConnectButton_Click();
  station.Run(kWatchdogMs);
  // With a broken flash status line, the extended connect ends at once as completed. It reports
  // the ROM version 0.10.
  EXPECT_EQ(station.Log(), (std::vector<std::string>{"Connecting to game....",
                                                     "extended connect...standby - completed"}));
  EXPECT_EQ(station.form->ui()("GameVersion").caption, "Version 0.10");
}

TEST(SimulatorLink, SilenceAndNoiseBothEndWithTheConnectFailure) {
  struct Case {
    std::vector<std::string> options;
    int waitMs;
  } cases[] = {
      // Silence: nothing is expected, so the ticks do not wait at all.
      {{"--scenario", "silent"}, 0},
      {{"--scenario", "noise", "--noise-ms", "5", "--noise-bytes", "512"}, kWatchdogMs},
      {{"--scenario", "trickle", "--trickle-ms", "5"}, kWatchdogMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    Station station;
    Simulator sim(CONSOLESIM_PATH, station.link, c.options);
    ASSERT_TRUE(sim.ready());
    ASSERT_TRUE(station.Load());
    station.form->ConnectButton_Click();
    int ticks = station.Run(c.waitMs);
    // Whether the console is silent, noisy or trickling, the failure comes within kMaxTalkingTicks
    // plus six ticks of slack.
    EXPECT_LE(ticks, GameLink::kMaxTalkingTicks + 6);
    EXPECT_EQ(station.interval(), 0);
    // Here the message is only the port line with no cause after it, unlike the lost-line cases.
    EXPECT_EQ(station.Messages(), std::vector<std::string>{"Cannot connect on com1"});
    EXPECT_EQ(station.Log(), std::vector<std::string>{"Connecting to game - failed"});
    EXPECT_EQ(station.form->ui()("ConnectButton").caption, "Connect to Game");
    // The button is enabled again, so the user can retry.
    EXPECT_TRUE(station.form->ui()("ConnectButton").enabled);
    EXPECT_FALSE(station.serial->IsOpen());
  }
}

TEST(SimulatorLink, ALineLostMidReplyFailsCleanlyAndThePortOpensAgain) {
  Station station;
  auto sim = std::make_unique<Simulator>(
      CONSOLESIM_PATH, station.link,
      std::vector<std::string>{"--scenario", "split", "--split-delay", "60000"});
  ASSERT_TRUE(sim->ready());
  ASSERT_TRUE(station.Load());
  station.form->ConnectButton_Click();
  // The first prompt comes in two pieces a minute apart: take the first piece, then pull the line.
  ASSERT_TRUE(station.form->port().WaitReadable(kWatchdogMs));
  station.form->DialogueTick();
  // A non-empty buffer shows part of a reply was held when the line dies.
  ASSERT_FALSE(station.form->link().ConsoleBuffer().empty());
  sim->Stop(SIGKILL);
  sim.reset();
  // The next tick finds the line dead and the device gone: the step ends at once with the cause.
  int ticks = station.Run(kWatchdogMs);
  EXPECT_EQ(ticks, 1);
  ASSERT_EQ(station.Messages().size(), 1u);
  // The message starts with the port line, then the link path and a colon, which lead into the
  // system's cause.
  EXPECT_EQ(station.Messages()[0].rfind("Cannot connect on com1\n" + station.link + ": ", 0), 0u)
      << station.Messages()[0];
  EXPECT_EQ(station.Log(), std::vector<std::string>{"Connecting to game - failed"});
  EXPECT_FALSE(station.serial->IsOpen());

  // The adapter is back (a new console under the same name): Connect works again.
  Simulator again(CONSOLESIM_PATH, station.link, {});
  ASSERT_TRUE(again.ready());
  // The earlier failure's messages are cleared, so the check below sees only the new attempt.
  station.host.messages.clear();
  station.form->ConnectButton_Click();
  station.Run(kWatchdogMs);
  EXPECT_TRUE(station.host.messages.empty());
  EXPECT_EQ(station.form->ui()("GameNumber").caption, "Connected to Game 50120");
}

TEST(SimulatorLink, TheSimulatorEndsOnRequestAndRemovesItsLink) {
  TempDir dir;
  std::string link = dir.File("com1");
  Simulator sim(CONSOLESIM_PATH, link, {});
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(access(link.c_str(), F_OK), 0);
  // SIGTERM must give a normal exit with status 0, and afterwards the link file must no longer
  // exist.
  int status = sim.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(access(link.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tiltdesk
