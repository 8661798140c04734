// The flash tool against the console simulator, both as real processes on a real
// pseudo-terminal: what reaches the machine, what the tool prints and how it ends, and what the
// program sees when it opens its port again after the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flash_process.h"

namespace flashtest {
namespace {

constexpr size_t kLine = 128;
const std::vector<std::string> kMachine = {"--game", "50120",          "--version",
                                           "1.10",   "--reboot-delay", "1000"};

// An image file as the package builder writes it: the 64-byte header, then the body.
std::string Image(const std::string& part, size_t bodyBytes, const std::string& version = "1.20",
                  int game = 50120) {
  std::string header =
      "MVIMG game=" + std::to_string(game) + " version=" + version + " part=" + part + "\n";
  header.resize(64, '\0');
  std::string body;
  for (size_t i = 0; i < bodyBytes; ++i) body += static_cast<char>((i * 31 + part.size()) & 0xFF);
  return header + body;
}

// Each output line without its padding.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size(); at += kLine) {
    std::string line = output.substr(at, kLine);
    size_t end = line.find_last_not_of(" \n");
    lines.push_back(line.substr(0, end == std::string::npos ? 0 : end + 1));
  }
  return lines;
}

// Every line exactly 128 bytes, '\n' only at its end, and beginning with the tool's name.
void ExpectWholeLines(const std::string& output) {
  EXPECT_FALSE(output.empty());
  EXPECT_EQ(output.size() % kLine, 0u) << output;
  for (size_t at = 0; at + kLine <= output.size(); at += kLine) {
    std::string line = output.substr(at, kLine);
    EXPECT_EQ(line.find('\n'), kLine - 1) << line;
    EXPECT_EQ(line.compare(0, 8, "romburn:"), 0) << line;
  }
}

// The counters a reader of the capture file takes: for a chunk beginning at each line start, the
// number parsed from offset 68 when at least two characters are consumed.
std::vector<unsigned long> Counters(const std::string& output) {
  std::vector<unsigned long> counters;
  for (size_t at = 0; at < output.size(); at += kLine) {
    std::string chunk = output.substr(at, 1024);
    if (chunk.size() < 71) continue;
    char* end = nullptr;
    unsigned long value = std::strtoul(chunk.c_str() + 68, &end, 10);
    if (end - chunk.c_str() <= 69) continue;
    counters.push_back(value);
  }
  return counters;
}

// The messages of the output as one text: a message too long for one line goes on in the next.
std::string Said(const std::string& output) {
  std::string text;
  for (const std::string& line : Lines(output)) {
    std::string message = line.substr(0, 68);
    message = message.substr(0, message.find_last_not_of(' ') + 1);
    text += (text.empty() ? "" : " ") + message.substr(message.find(' ') + 1);
  }
  return text;
}

bool AnyLineHas(const std::string& output, const std::string& text) {
  return Said(output).find(text) != std::string::npos;
}

// The value after a label of a console reply, to the end of its line.
std::string Value(const std::string& reply, const std::string& label) {
  size_t at = reply.find(label);
  if (at == std::string::npos) return "<none>";
  at = reply.find_first_not_of(' ', at + label.size());
  size_t end = reply.find_first_of("\r\n", at);
  return reply.substr(at, end - at);
}

// Asks the running machine for its identity; game and sound version, or "<none>".
std::pair<std::string, std::string> Versions(Terminal& terminal) {
  terminal.Clear();
  if (!terminal.Send("bootdata current\r") || !terminal.WaitForReply("sound_version:", kWatchdogMs))
    return {"<none>", "<none>"};
  return {Value(terminal.text(), "game_version:"), Value(terminal.text(), "sound_version:")};
}

TEST(RomburnFlash, WritesTheChosenPartsAndTheMachineComesBackWithThem) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // image files in the folder, names as written
    std::vector<std::string> args;
    std::vector<std::string> machine;  // extra simulator options
    bool game, sound;                  // the parts that reach the machine
    std::string gameVersion, soundVersion;
  } cases[] = {
      {"both parts, upper-case files, -p with a backslash",
       {"ZELKOVA_50120_0120_GAME.ROM", "ZELKOVA_50120_0120_SOUND.ROM"},
       {"-b115200", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
       {},
       true,
       true,
       "1.20",
       "1.20"},
      {"game only, upper-case prefix, -p with a slash",
       {"zelkova_50120_0120_game.rom", "zelkova_50120_0120_sound.rom"},
       {"-b9600", "-p./50120", "-fZELKOVA_50120_0120_", "-gfonly", "com1"},
       {},
       true,
       false,
       "1.20",
       "1.10"},
      {"sound only",
       {"Zelkova_50120_0120_Game.rom", "Zelkova_50120_0120_Sound.rom"},
       {"-b57600", "-p.\\50120", "-fzelkova_50120_0120_", "-sfonly", "COM1"},
       {},
       false,
       true,
       "1.10",
       "1.20"},
      {"both asked, only the sound image present",
       {"ZELKOVA_50120_0120_SOUND.ROM"},
       {"-b19200", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
       {},
       false,
       true,
       "1.10",
       "1.20"},
      {"machine keeps its old images",
       {"ZELKOVA_50120_0120_GAME.ROM", "ZELKOVA_50120_0120_SOUND.ROM"},
       {"-b38400", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
       {"--flash-keep-old"},
       true,
       true,
       "1.10",
       "1.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::string& file : c.files) {
      bool game = file.find("AME") != std::string::npos || file.find("ame") != std::string::npos;
      dir.Write("50120/" + file, game ? Image("game", 3000) : Image("sound", 1000));
    }
    std::string link = dir.File("com1");
    std::vector<std::string> options = kMachine;
    options.insert(options.end(), c.machine.begin(), c.machine.end());
    Simulator sim(link, options);
    ASSERT_TRUE(sim.ready());

    RunResult run = RunRomburn(dir.path(), c.args, link);
    // The program reopens its port as soon as the tool has ended.
    Terminal terminal(link);
    ASSERT_TRUE(terminal.open()) << terminal.openError();

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.errors, "");
    ExpectWholeLines(run.output);
    // 3000 bytes of game are 12 blocks of 256, 1000 of sound 4.
    unsigned long total = (c.game ? 12 : 0) + (c.sound ? 4 : 0);
    std::vector<unsigned long> counters = Counters(run.output);
    ASSERT_GE(counters.size(), 2u);
    EXPECT_EQ(counters.front(), total);
    EXPECT_EQ(counters.back(), 0u);
    for (size_t i = 1; i < counters.size(); ++i) EXPECT_LE(counters[i], counters[i - 1]);
    EXPECT_TRUE(AnyLineHas(run.output, "accepted the new images and restarts")) << run.output;

    // The machine's log: which images came, complete once the commit is in it.
    ASSERT_TRUE(sim.log().WaitFor("committed", kWatchdogMs)) << sim.log().Text();
    EXPECT_EQ(sim.log().WaitFor("receiving the game image", 0), c.game);
    EXPECT_EQ(sim.log().WaitFor("receiving the sound image", 0), c.sound);

    // The restart output comes to the reopened port, then the machine answers as its new self.
    EXPECT_TRUE(terminal.WaitForReply("im_mask", kWatchdogMs)) << terminal.text();
    EXPECT_EQ(Versions(terminal), std::make_pair(c.gameVersion, c.soundVersion));
  }
}

TEST(RomburnFlash, AFailedTransferEndsWithItsCodeAndReasonAndLeavesTheOldImages) {
  struct Case {
    const char* name;
    std::vector<std::string> machine;
    int exitCode;
    std::string reason;
    int terminal;  // the simulator's terminal the program finds afterwards; 0: none answers
  } cases[] = {
      {"refused block",
       {"--flash-refuse-block", "3"},
       6,
       "error: machine refused block 3 of 12 of the game image: flash write error",
       1},
      {"line lost after two blocks",
       {"--flash-drop-after", "2"},
       7,
       "error: line lost at block",
       2},
      {"machine silent", {"--scenario", "silent"}, 5, "error: machine not answering", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("50120/ZELKOVA_50120_0120_GAME.ROM", Image("game", 3000));
    dir.Write("50120/ZELKOVA_50120_0120_SOUND.ROM", Image("sound", 1000));
    std::string link = dir.File("com1");
    std::vector<std::string> options = kMachine;
    options.insert(options.end(), c.machine.begin(), c.machine.end());
    Simulator sim(link, options);
    ASSERT_TRUE(sim.ready());

    RunResult run =
        RunRomburn(dir.path(), {"-b115200", "-p.\\50120", "-fzelkova_50120_0120_", "com1"}, link);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    ExpectWholeLines(run.output);
    EXPECT_TRUE(AnyLineHas(run.output, c.reason)) << run.output;
    EXPECT_EQ(Lines(run.output)
                  .back()
                  .rfind("romburn: failed with exit code " + std::to_string(c.exitCode), 0),
              0u)
        << run.output;
    // A broken run never shows all work done.
    for (unsigned long counter : Counters(run.output)) EXPECT_GT(counter, 0u);

    if (c.terminal == 0) continue;
    // After a lost line a fresh terminal takes the old one's place under the same name.
    ASSERT_TRUE(sim.WaitForTerminal(c.terminal));
    Terminal terminal(link);
    ASSERT_TRUE(terminal.open()) << terminal.openError();
    ASSERT_TRUE(terminal.Send("\r"));
    EXPECT_TRUE(terminal.WaitForReply("", kWatchdogMs)) << terminal.text();
    EXPECT_EQ(Versions(terminal), std::make_pair(std::string("1.10"), std::string("1.10")));
  }
}

TEST(RomburnFlash, AMachineThatNeverReturnsStaysSilentAfterASuccessfulRun) {
  ScratchDir dir;
  dir.Write("50120/ZELKOVA_50120_0120_GAME.ROM", Image("game", 700));
  std::string link = dir.File("com1");
  std::vector<std::string> options = kMachine;
  options.push_back("--flash-never-return");
  Simulator sim(link, options);
  ASSERT_TRUE(sim.ready());

  RunResult run =
      RunRomburn(dir.path(), {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "com1"}, link);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Counters(run.output).back(), 0u);
  EXPECT_TRUE(sim.log().WaitFor("going down for good", kWatchdogMs)) << sim.log().Text();

  Terminal terminal(link);
  ASSERT_TRUE(terminal.open()) << terminal.openError();
  ASSERT_TRUE(terminal.Send("\r"));
  // Once the machine has heard the carriage return, a console that is up answers at once.
  ASSERT_TRUE(sim.log().WaitFor("(machine down)", kWatchdogMs)) << sim.log().Text();
  EXPECT_TRUE(terminal.StaysSilent(300)) << terminal.text();
}

TEST(RomburnPort, AHeldOrMissingPortEndsWithCode4NamingThePort) {
  ScratchDir dir;
  dir.Write("50120/ZELKOVA_50120_0120_GAME.ROM", Image("game", 700));
  std::string link = dir.File("com1");
  Simulator sim(link, kMachine);
  ASSERT_TRUE(sim.ready());
  const std::vector<std::string> args = {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "com1"};

  {
    // Another program holds the port.
    int holder = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunResult run = RunRomburn(dir.path(), args, link);
    close(holder);
    EXPECT_EQ(run.exitCode, 4) << run.output;
    ExpectWholeLines(run.output);
    EXPECT_TRUE(AnyLineHas(run.output, "cannot open com1:")) << run.output;
    EXPECT_TRUE(AnyLineHas(run.output, "in use by another program")) << run.output;
  }
  {
    RunResult run = RunRomburn(dir.path(), args, dir.File("no-such-device"));
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_TRUE(AnyLineHas(run.output, "cannot open com1:")) << run.output;
  }
  // Neither attempt reached the machine.
  EXPECT_EQ(sim.log().Text().find("flash"), std::string::npos) << sim.log().Text();
}

TEST(RomburnImages, MissingOrUnusableImagesEndWithCode3BeforeThePortIsTouched) {
  auto header = [](const std::string& text) {
    std::string h = text;
    h.resize(64, '\0');
    return h;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string partOption;
    std::string reason;
  } cases[] = {
      {"no folder", {}, "", "folder ./50120 not found"},
      {"no image at all", {{"50120/readme.txt", "x"}}, "", "no image"},
      {"game image asked for, only sound there",
       {{"50120/zelkova_50120_0120_sound.rom", Image("sound", 300)}},
       "-gfonly",
       "zelkova_50120_0120_game.rom not found"},
      {"no header",
       {{"50120/zelkova_50120_0120_game.rom", std::string(300, 'x')}},
       "",
       "no MVIMG header"},
      {"version differs from the prefix",
       {{"50120/zelkova_50120_0120_game.rom", Image("game", 300, "1.30")}},
       "",
       "version 1.30, not what the prefix"},
      {"game differs from the prefix",
       {{"50120/zelkova_50120_0120_game.rom", Image("game", 300, "1.20", 50121)}},
       "",
       "is game 50121"},
      {"sound image under the game name",
       {{"50120/zelkova_50120_0120_game.rom", Image("sound", 300)}},
       "",
       "holds the sound part"},
      {"header not padded with NULs",
       {{"50120/zelkova_50120_0120_game.rom",
         header("MVIMG game=50120 version=1.20 part=game\nxx") + "body"}},
       "",
       "not padded"},
      {"malformed version",
       {{"50120/zelkova_50120_0120_game.rom",
         header("MVIMG game=50120 version=1.2 part=game\n") + "body"}},
       "",
       "no valid version"},
      {"header only", {{"50120/zelkova_50120_0120_game.rom", Image("game", 0)}}, "", "no body"},
      {"good game image, bad sound image",
       {{"50120/zelkova_50120_0120_game.rom", Image("game", 300)},
        {"50120/zelkova_50120_0120_sound.rom", Image("sound", 300, "1.21")}},
       "",
       "version 1.21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const auto& file : c.files) dir.Write(file.first, file.second);
    std::vector<std::string> args = {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_"};
    if (!c.partOption.empty()) args.push_back(c.partOption);
    args.push_back("com1");
    // COM1 is a device that does not exist: the images are judged first.
    RunResult run = RunRomburn(dir.path(), args, dir.File("no-such-device"));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    ExpectWholeLines(run.output);
    EXPECT_TRUE(AnyLineHas(run.output, c.reason)) << run.output;
  }
}

TEST(RomburnCommandLine, AnythingButTheOneFormIsRefusedWithTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_"},
      {"-p.\\50120", "-fzelkova_50120_0120_", "com1"},
      {"-b9601", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
      {"-b", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
      {"-b9600", "-p", "-fzelkova_50120_0120_", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_012_", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova__0120_", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "-sfonly", "-gfonly", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "com0"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "comA"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "com1", "com2"},
      {"-b9600", "-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "com1"},
      {"-b9600", "-p.\\50120", "-fzelkova_50120_0120_", "-Gfonly", "com1"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir dir;
    dir.Write("50120/zelkova_50120_0120_game.rom", Image("game", 300));
    RunResult run = RunRomburn(dir.path(), args, dir.File("no-such-device"));
    EXPECT_EQ(run.exitCode, 2) << run.output;
    ExpectWholeLines(run.output);
    ASSERT_FALSE(Lines(run.output).empty());
    EXPECT_EQ(Lines(run.output)[0].rfind("romburn: error: ", 0), 0u) << run.output;
    EXPECT_TRUE(AnyLineHas(run.output, "usage: romburn -b<baud>")) << run.output;
  }
}

}  // namespace
}  // namespace flashtest
