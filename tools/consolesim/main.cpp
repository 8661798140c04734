// consolesim: the machine's console on a pseudo-terminal. Prints the terminal's path (and links
// it to --link PATH) so the program can open it as its serial port.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "console.h"
#include "flash_protocol.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void OnStopSignal(int) {
  stopRequested = 1;
}

const char kUsage[] =
    "usage: consolesim [OPTIONS]\n"
    "  --scenario NAME      %s (default game)\n"
    "  --game N             game number (default 50120)\n"
    "  --version V          game version text, e.g. 1.10 (default 1.10)\n"
    "  --rom-game N         game number of the boot ROM image (default: --game)\n"
    "  --rom-version V      version of the boot ROM image (default: --version)\n"
    "  --flash-version V    version of the update waiting in flash (default 1.02)\n"
    "  --broken-line N      novax-broken: which flash status line is broken, 1..7 (default 6)\n"
    "  --eol crlf|lf|cr|mixed   line ends of the replies (default crlf)\n"
    "  --pad BYTES          filler ahead of the identity lines of each bootdata reply\n"
    "  --no-echo            do not echo commands\n"
    "  --reboot-delay MS    from reboot to the restart output (default 1500)\n"
    "  --boot-delay MS      restart: from start-up to the restart output (default 2000)\n"
    "  --split-delay MS     split: pause between pieces of a reply (default 700)\n"
    "  --trickle-ms MS      trickle: one character this often (default 300)\n"
    "  --noise-ms MS        noise: one burst this often (default 50)\n"
    "  --noise-bytes N      noise: bytes per burst (default 256)\n"
    "  --seed N             noise: random seed (default 1)\n"
    "  --flash-block-ms MS      time to write one flashed block (default 0)\n"
    "  --flash-refuse-block N   refuse block N of every flashed image\n"
    "  --flash-drop-after N     the line goes away once N flash blocks came in; a fresh\n"
    "                           terminal takes its place (--link follows it) a moment later\n"
    "  --flash-never-return     go down at the flash commit and never come back\n"
    "  --flash-keep-old         come back from the flash commit with the old images\n"
    "  --enable-ignored     \"romburn enable\" is answered but does not take: the update still\n"
    "                       waits in flash after the restart\n"
    "  --link PATH          make PATH a symbolic link to the terminal (removed at exit)\n"
    "  --lifetime SEC       end after SEC seconds\n"
    "  --quiet              do not log received commands on standard error\n"
    "Prints the terminal's path as the first line of standard output, and the path of each fresh\n"
    "terminal after a lost line as a further line; ends on SIGTERM or SIGINT.\n"
    "Flashing: the console takes the flash tool's transfer (flash begin, blocks, flash verify,\n"
    "flash commit), then restarts after the reboot delay and reports the new versions.\n";

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// From the line going away (--flash-drop-after) to a fresh terminal under the link.
constexpr int kRelinkDelayMs = 500;

struct Due {
  long long at;
  std::string text;
};

bool ParseInt(const char* text, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
  *value = v;
  return true;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// The machine's end of the line: a pseudo-terminal master, and a slave of our own. Holding the
// slave keeps the line up while the program closes and reopens its port (with no slave open the
// master reads nothing but errors). It is never read.
struct Line {
  int master = -1;
  int slave = -1;
  std::string path;
};

bool OpenLine(Line* line) {
  line->master = posix_openpt(O_RDWR | O_NOCTTY);
  if (line->master < 0 || grantpt(line->master) != 0 || unlockpt(line->master) != 0) {
    std::perror("consolesim: pseudo-terminal");
    return false;
  }
  line->path = ptsname(line->master);
  line->slave = open(line->path.c_str(), O_RDWR | O_NOCTTY);
  if (line->slave < 0) {
    std::perror("consolesim: open terminal");
    return false;
  }
  termios tio;
  if (tcgetattr(line->slave, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(line->slave, TCSANOW, &tio);
  }
  fcntl(line->master, F_SETFL, fcntl(line->master, F_GETFL) | O_NONBLOCK);
  return true;
}

void CloseLine(Line* line) {
  if (line->slave >= 0) close(line->slave);
  if (line->master >= 0) close(line->master);
  line->slave = line->master = -1;
}

// Points linkPath at the terminal; a link already there is replaced in one step.
bool PointLink(const std::string& linkPath, const std::string& target) {
  std::string fresh = linkPath + ".new";
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), linkPath.c_str()) != 0) {
    std::fprintf(stderr, "consolesim: link %s: %s\n", linkPath.c_str(), std::strerror(errno));
    unlink(fresh.c_str());
    return false;
  }
  return true;
}

// A command for the log: flash blocks by their number only.
std::string LoggedCommand(const std::string& command) {
  if (flashwire::IsBlockLine(command)) {
    size_t end = command.find(' ', 4);
    return "flash block " + command.substr(4, end == std::string::npos ? end : end - 4);
  }
  return Printable(command);
}

// Everything the command line sets.
struct SimSettings {
  consolesim::ConsoleOptions console;
  std::string linkPath;
  long long lifetimeSec = 0;
  bool quiet = false;
};

// What follows an option on the command line.
enum class Takes { kNothing, kNumber, kText };

struct OptionRule {
  const char* name;
  Takes takes;
  // Applies the option with its value; false (having said why) when the value is refused.
  bool (*apply)(SimSettings* s, long long number, const std::string& text);
};

// A time in milliseconds that paces a repeating output: at least 1.
int Period(long long ms) {
  return static_cast<int>(ms > 0 ? ms : 1);
}

// One row per option, in the order of kUsage.
const OptionRule kOptionRules[] = {
    {"--scenario", Takes::kText,
     [](SimSettings* s, long long, const std::string& name) {
       if (consolesim::ParseScenario(name, &s->console.scenario)) return true;
       std::fprintf(stderr, "consolesim: unknown scenario \"%s\" (%s)\n", name.c_str(),
                    consolesim::ScenarioNames());
       return false;
     }},
    {"--game", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.game = static_cast<int>(n);
       return true;
     }},
    {"--version", Takes::kText,
     [](SimSettings* s, long long, const std::string& v) {
       s->console.version = v;
       return true;
     }},
    {"--rom-game", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.romGame = static_cast<int>(n);
       return true;
     }},
    {"--rom-version", Takes::kText,
     [](SimSettings* s, long long, const std::string& v) {
       s->console.romVersion = v;
       return true;
     }},
    {"--flash-version", Takes::kText,
     [](SimSettings* s, long long, const std::string& v) {
       s->console.flashVersion = v;
       return true;
     }},
    {"--broken-line", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.brokenLine = static_cast<int>(n);
       return true;
     }},
    {"--eol", Takes::kText,
     [](SimSettings* s, long long, const std::string& name) {
       if (consolesim::ParseLineEnd(name, &s->console.lineEnd)) return true;
       std::fprintf(stderr, "consolesim: unknown line end \"%s\"\n", name.c_str());
       return false;
     }},
    {"--pad", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.padBytes = static_cast<size_t>(n);
       return true;
     }},
    {"--no-echo", Takes::kNothing,
     [](SimSettings* s, long long, const std::string&) {
       s->console.echo = false;
       return true;
     }},
    {"--reboot-delay", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.rebootDelayMs = static_cast<int>(n);
       return true;
     }},
    {"--boot-delay", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.bootDelayMs = static_cast<int>(n);
       return true;
     }},
    {"--split-delay", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.splitDelayMs = static_cast<int>(n);
       return true;
     }},
    {"--trickle-ms", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.trickleMs = Period(n);
       return true;
     }},
    {"--noise-ms", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.noiseMs = Period(n);
       return true;
     }},
    {"--noise-bytes", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.noiseBytes = static_cast<size_t>(n);
       return true;
     }},
    {"--seed", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.seed = static_cast<uint32_t>(n);
       return true;
     }},
    {"--flash-block-ms", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.flashBlockMs = static_cast<int>(n);
       return true;
     }},
    {"--flash-refuse-block", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.flashRefuseBlock = static_cast<unsigned>(n);
       return true;
     }},
    {"--flash-drop-after", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->console.flashDropAfter = static_cast<unsigned>(n);
       return true;
     }},
    {"--flash-never-return", Takes::kNothing,
     [](SimSettings* s, long long, const std::string&) {
       s->console.flashNeverReturn = true;
       return true;
     }},
    {"--flash-keep-old", Takes::kNothing,
     [](SimSettings* s, long long, const std::string&) {
       s->console.flashKeepOld = true;
       return true;
     }},
    {"--enable-ignored", Takes::kNothing,
     [](SimSettings* s, long long, const std::string&) {
       s->console.enableIgnored = true;
       return true;
     }},
    {"--link", Takes::kText,
     [](SimSettings* s, long long, const std::string& path) {
       s->linkPath = path;
       return true;
     }},
    {"--lifetime", Takes::kNumber,
     [](SimSettings* s, long long n, const std::string&) {
       s->lifetimeSec = n;
       return true;
     }},
    {"--quiet", Takes::kNothing,
     [](SimSettings* s, long long, const std::string&) {
       s->quiet = true;
       return true;
     }},
};

const OptionRule* FindRule(const std::string& word) {
  for (const OptionRule& rule : kOptionRules) {
    if (word == rule.name) return &rule;
  }
  return nullptr;
}

// Reads the command line into *settings. Returns -1 to go on, else the status to exit with (after
// the help, or having said what was wrong).
int ParseCommandLine(int argc, char** argv, SimSettings* settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      std::printf(kUsage, consolesim::ScenarioNames());
      return 0;
    }
    const OptionRule* rule = FindRule(word);
    if (!rule) {
      std::fprintf(stderr, "consolesim: unknown option \"%s\"\n", word.c_str());
      std::fprintf(stderr, kUsage, consolesim::ScenarioNames());
      return 2;
    }
    long long number = 0;
    std::string text;
    if (rule->takes == Takes::kNumber) {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], &number)) {
        std::fprintf(stderr, "consolesim: %s needs a number\n", word.c_str());
        return 2;
      }
      ++i;
    } else if (rule->takes == Takes::kText) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "consolesim: %s needs a value\n", word.c_str());
        return 2;
      }
      text = argv[++i];
    }
    if (!rule->apply(settings, number, text)) return 2;
  }
  return -1;
}

// While the terminal's input queue is full, how often to look whether it drained: a
// pseudo-terminal does not always say.
constexpr int kBlockedLookMs = 20;

// The console on its line: what is due when, and the loop that writes it out and reads what the
// program sends.
class Simulation {
 public:
  Simulation(const SimSettings& settings, Line* line)
      : settings_(settings), line_(*line), console_(settings.console) {}

  // Runs until a stop signal, the end of the lifetime or a line that cannot be brought back.
  void Run() {
    Schedule(console_.PowerOn());
    const long long start = NowMs();
    endAt_ = settings_.lifetimeSec > 0 ? start + settings_.lifetimeSec * 1000 : -1;
    chatterMs_ = console_.chatterIntervalMs();
    chatterAt_ = chatterMs_ > 0 ? start + chatterMs_ : -1;
    while (!stopRequested) {
      const long long now = NowMs();
      if (endAt_ >= 0 && now >= endAt_) break;
      if (!RunDueSteps(now)) break;
      pollfd p{line_.master, static_cast<short>(POLLIN | (blocked_ ? POLLOUT : 0)), 0};
      const int ready = poll(&p, line_.master >= 0 ? 1 : 0, PollTimeout(now));
      if (ready < 0) {
        if (errno == EINTR) continue;
        std::perror("consolesim: poll");
        break;
      }
      blocked_ = false;
      if (ready > 0 && (p.revents & POLLIN)) ReadCommands();
    }
  }

 private:
  void Schedule(const consolesim::Answer& answer) {
    long long at = NowMs();
    if (!queue_.empty() && queue_.back().at > at) at = queue_.back().at;
    for (const consolesim::Piece& p : answer.pieces) {
      at += p.delayMs;
      queue_.push_back({at, p.text});
    }
    if (answer.bootAfterMs >= 0) bootAt_ = at + answer.bootAfterMs;
    if (answer.dropLine) dropAt_ = at;
  }

  void LogEvents() {
    for (; eventsLogged_ < console_.events().size(); ++eventsLogged_) {
      if (!settings_.quiet)
        std::fprintf(stderr, "consolesim: %s\n", console_.events()[eventsLogged_].c_str());
    }
  }

  // The restart, the fresh line, the chatter, the output and the line's loss that are due by now.
  // False when the fresh line cannot be brought up.
  bool RunDueSteps(long long now) {
    if (bootAt_ >= 0 && now >= bootAt_) {
      bootAt_ = -1;
      Schedule(console_.Boot());
      LogEvents();
    }
    if (relinkAt_ >= 0 && now >= relinkAt_) {
      relinkAt_ = -1;
      if (!OpenLine(&line_) ||
          (!settings_.linkPath.empty() && !PointLink(settings_.linkPath, line_.path))) {
        return false;
      }
      std::printf("%s\n", line_.path.c_str());
      std::fflush(stdout);
    }
    if (chatterAt_ >= 0 && now >= chatterAt_) {
      chatterAt_ = now + chatterMs_;
      // Talk only into a line that takes it: unsent chatter is dropped, not hoarded.
      if (queue_.empty() && !blocked_) queue_.push_back({now, console_.NextChatter()});
    }
    WriteDue(now);
    if (dropAt_ >= 0 && now >= dropAt_) {
      // The line is pulled: whoever holds the terminal sees it hang up. What was not out is lost.
      dropAt_ = -1;
      CloseLine(&line_);
      queue_.clear();
      blocked_ = false;
      relinkAt_ = now + kRelinkDelayMs;
    }
    return true;
  }

  void WriteDue(long long now) {
    while (line_.master >= 0 && !blocked_ && !queue_.empty() && queue_.front().at <= now) {
      std::string& text = queue_.front().text;
      ssize_t n = write(line_.master, text.data(), text.size());
      if (n > 0) {
        text.erase(0, static_cast<size_t>(n));
        if (text.empty()) queue_.pop_front();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        blocked_ = true;
      }
    }
  }

  // How long the poll may wait: until the next step is due, -1 for as long as it takes.
  int PollTimeout(long long now) const {
    long long next = -1;
    auto consider = [&](long long at) {
      if (at >= 0 && (next < 0 || at < next)) next = at;
    };
    if (!blocked_ && !queue_.empty()) consider(queue_.front().at);
    consider(bootAt_);
    consider(dropAt_);
    consider(relinkAt_);
    consider(chatterAt_);
    consider(endAt_);
    int timeout = next < 0 ? -1 : static_cast<int>(next > now ? next - now : 0);
    if (blocked_ && (timeout < 0 || timeout > kBlockedLookMs)) timeout = kBlockedLookMs;
    return timeout;
  }

  void ReadCommands() {
    char buf[4096];
    ssize_t n = read(line_.master, buf, sizeof buf);
    if (n <= 0) return;
    const size_t before = console_.commands().size();
    const bool wasUp = console_.up();
    Schedule(console_.Receive(std::string(buf, static_cast<size_t>(n))));
    if (!settings_.quiet) {
      for (size_t i = before; i < console_.commands().size(); ++i) {
        std::fprintf(stderr, "consolesim: received \"%s\"%s\n",
                     LoggedCommand(console_.commands()[i]).c_str(), wasUp ? "" : " (machine down)");
      }
    }
    LogEvents();
  }

  const SimSettings& settings_;
  Line& line_;
  consolesim::MachineConsole console_;
  std::deque<Due> queue_;
  long long bootAt_ = -1;
  long long dropAt_ = -1;    // the line goes away once what is due by then is out
  long long relinkAt_ = -1;  // a fresh terminal comes up
  long long endAt_ = -1;
  int chatterMs_ = 0;
  long long chatterAt_ = -1;
  bool blocked_ = false;  // the terminal's input queue is full: wait until it drains
  size_t eventsLogged_ = 0;
};

// Makes linkPath point at the terminal, replacing only a link.
bool StartLink(const std::string& linkPath, const std::string& target) {
  struct stat st;
  if (lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "consolesim: %s exists and is not a link; not replacing it\n",
                   linkPath.c_str());
      return false;
    }
    unlink(linkPath.c_str());
  }
  return PointLink(linkPath, target);
}

// Removes the link only while it still points at this terminal.
void EndLink(const std::string& linkPath, const std::string& target) {
  char pointsAt[4096];
  ssize_t n = readlink(linkPath.c_str(), pointsAt, sizeof pointsAt - 1);
  if (n > 0) {
    pointsAt[n] = '\0';
    if (target == pointsAt) unlink(linkPath.c_str());
  }
}

void CatchStopSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  SimSettings settings;
  const int status = ParseCommandLine(argc, argv, &settings);
  if (status >= 0) return status;

  Line line;
  if (!OpenLine(&line)) return 1;
  if (!settings.linkPath.empty() && !StartLink(settings.linkPath, line.path)) return 1;
  CatchStopSignals();
  std::printf("%s\n", line.path.c_str());
  std::fflush(stdout);

  Simulation(settings, &line).Run();

  if (!settings.linkPath.empty()) EndLink(settings.linkPath, line.path);
  CloseLine(&line);
  return 0;
}
