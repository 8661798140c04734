// The machine's boot-monitor console as a pure model: command text in, timed reply text out. The
// pseudo-terminal plumbing of the simulator (and any other stand-in that needs a console) feeds it
// what the program sends and writes what it answers when each piece falls due.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace consolesim {

enum class Scenario {
  kGame,         // an ordinary game
  kPrototype,    // 50070 / 0.10 without "NOVAX ROM"
  kNovaxFlash,   // NOVAX ROM with a finished update waiting in flash
  kNovaxBroken,  // the same with one of the flash status lines broken
  kSilent,       // never answers
  kTrickle,      // sends a character now and then, never a prompt
  kSplit,        // an ordinary game whose replies, prompt included, arrive in pieces
  kNoise,        // random bytes without end, never a prompt
  kRestart,      // an ordinary game that is restarting when the simulator starts
};

// Parses a scenario name ("game", "proto", "novax-flash", ...); false when unknown.
bool ParseScenario(const std::string& name, Scenario* scenario);
const char* ScenarioNames();

enum class LineEnd { kCrLf, kLf, kCr, kMixed };
bool ParseLineEnd(const std::string& name, LineEnd* lineEnd);

struct ConsoleOptions {
  Scenario scenario = Scenario::kGame;
  int game = 50120;
  std::string version = "1.10";  // printed as given after "game_version:"
  int romGame = 0;               // 0: the same as game
  std::string romVersion;        // empty: the same as version
  std::string flashVersion = "1.02";
  int brokenLine = 6;  // which of the seven flash status lines kNovaxBroken breaks (1..7)
  LineEnd lineEnd = LineEnd::kCrLf;
  size_t padBytes = 0;  // filler lines ahead of the identity lines of every "bootdata" reply
  bool echo = true;
  int rebootDelayMs = 1500;  // from "reboot" to the restart output
  int bootDelayMs = 2000;    // kRestart: from start-up to the restart output
  int splitDelayMs = 700;    // kSplit: pause between the pieces of a reply
  int trickleMs = 300;       // kTrickle: one character this often
  int noiseMs = 50;          // kNoise: one burst this often
  size_t noiseBytes = 256;   // kNoise: bytes in a burst
  uint32_t seed = 1;
  // Flash transfer faults.
  unsigned flashRefuseBlock = 0;  // refuse this block number of every image (0: none)
  unsigned flashDropAfter = 0;    // the line goes away once this many blocks came in (0: never)
  bool flashNeverReturn = false;  // goes down at the commit and never comes back
  bool flashKeepOld = false;      // comes back from the commit with the old images
  bool enableIgnored = false;     // "romburn enable" is answered but does not take
  int flashBlockMs = 0;           // time the machine takes to write one block to flash
};

// A piece of output, due delayMs after the piece before it (or after the input that caused it).
struct Piece {
  int delayMs = 0;
  std::string text;
};

struct Answer {
  std::vector<Piece> pieces;
  int bootAfterMs = -1;   // >= 0: the machine went down; call Boot() this long after the pieces
  bool dropLine = false;  // the line goes away once the pieces are out
};

class MachineConsole {
 public:
  explicit MachineConsole(const ConsoleOptions& options);

  // What the machine does when powered: a restarting machine asks for Boot() after a while.
  Answer PowerOn();
  // Bytes from the program. Commands end with a carriage return (a line feed also ends one).
  Answer Receive(const std::string& bytes);
  // The machine comes up (after "reboot", or when restarting): the restart output and a prompt.
  Answer Boot();
  // Unsolicited output for the talking scenarios; chatterIntervalMs() is 0 for the others.
  int chatterIntervalMs() const;
  std::string NextChatter();

  // Puts a finished update into flash, as a flash transfer would, ready for "romburn enable".
  void InstallFlashImage(int game, const std::string& version);

  // The commands received so far, one per line, for the log.
  const std::vector<std::string>& commands() const { return commands_; }
  // What the machine did with a flash transfer (blocks refused, images checked, the commit...),
  // one event per entry, for the log.
  const std::vector<std::string>& events() const { return events_; }
  bool up() const { return up_; }

 private:
  struct Image {
    int game = 0;
    std::string version;
    bool novaxRom = false;
    std::string soundVersion;
  };
  // The image coming in over the line.
  struct Transfer {
    bool active = false;
    int game = 0;
    std::string version, part;
    size_t size = 0;
    unsigned blocks = 0;
    uint32_t crc = 0;
    unsigned next = 1;
    std::string data;
  };
  struct Verified {
    int game = 0;
    std::string version;
  };

  Answer Execute(const std::string& command);
  Answer Flash(const std::string& command, const std::string& echo);
  Answer FlashBlock(const std::string& line);
  std::string IdentityReply(const std::string& command, const Image& image) const;
  std::string FlashReply(const std::string& command) const;
  std::string Filler(const std::string& command) const;
  std::string Echo(const std::string& command) const;
  // Turns "\n" line ends into the chosen ones.
  std::string WithLineEnds(const std::string& text) const;
  Answer Say(const std::string& text) const;

  ConsoleOptions options_;
  Image current_;
  Image rom_;
  Image flash_;
  bool flashHasUpdate_ = false;
  bool flashBroken_ = false;
  int flashBootState_ = 0;  // 0 waiting, 1 enabled, 2 disabled, 3 consumed
  bool up_ = true;
  std::string pendingLine_;
  char lastChar_ = 0;
  std::vector<std::string> commands_;
  std::mt19937 random_;
  size_t trickleAt_ = 0;
  Transfer transfer_;
  std::map<std::string, Verified> verified_;  // by part, waiting for the commit
  bool committed_ = false;
  unsigned blocksTaken_ = 0;
  bool lineDropped_ = false;
  std::vector<std::string> events_;
};

}  // namespace consolesim
