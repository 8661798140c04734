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

}  // namespace

int main(int argc, char** argv) {
  consolesim::ConsoleOptions options;
  std::string linkPath;
  long long lifetimeSec = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    auto value = [&](long long* out) {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], out)) {
        std::fprintf(stderr, "consolesim: %s needs a number\n", word.c_str());
        std::exit(2);
      }
      ++i;
    };
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "consolesim: %s needs a value\n", word.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    long long n = 0;
    if (word == "--scenario") {
      std::string name = text();
      if (!consolesim::ParseScenario(name, &options.scenario)) {
        std::fprintf(stderr, "consolesim: unknown scenario \"%s\" (%s)\n", name.c_str(),
                     consolesim::ScenarioNames());
        return 2;
      }
    } else if (word == "--game") {
      value(&n);
      options.game = static_cast<int>(n);
    } else if (word == "--version") {
      options.version = text();
    } else if (word == "--rom-game") {
      value(&n);
      options.romGame = static_cast<int>(n);
    } else if (word == "--rom-version") {
      options.romVersion = text();
    } else if (word == "--flash-version") {
      options.flashVersion = text();
    } else if (word == "--broken-line") {
      value(&n);
      options.brokenLine = static_cast<int>(n);
    } else if (word == "--eol") {
      std::string name = text();
      if (!consolesim::ParseLineEnd(name, &options.lineEnd)) {
        std::fprintf(stderr, "consolesim: unknown line end \"%s\"\n", name.c_str());
        return 2;
      }
    } else if (word == "--pad") {
      value(&n);
      options.padBytes = static_cast<size_t>(n);
    } else if (word == "--no-echo") {
      options.echo = false;
    } else if (word == "--reboot-delay") {
      value(&n);
      options.rebootDelayMs = static_cast<int>(n);
    } else if (word == "--boot-delay") {
      value(&n);
      options.bootDelayMs = static_cast<int>(n);
    } else if (word == "--split-delay") {
      value(&n);
      options.splitDelayMs = static_cast<int>(n);
    } else if (word == "--trickle-ms") {
      value(&n);
      options.trickleMs = static_cast<int>(n > 0 ? n : 1);
    } else if (word == "--noise-ms") {
      value(&n);
      options.noiseMs = static_cast<int>(n > 0 ? n : 1);
    } else if (word == "--noise-bytes") {
      value(&n);
      options.noiseBytes = static_cast<size_t>(n);
    } else if (word == "--seed") {
      value(&n);
      options.seed = static_cast<uint32_t>(n);
    } else if (word == "--flash-block-ms") {
      value(&n);
      options.flashBlockMs = static_cast<int>(n);
    } else if (word == "--flash-refuse-block") {
      value(&n);
      options.flashRefuseBlock = static_cast<unsigned>(n);
    } else if (word == "--flash-drop-after") {
      value(&n);
      options.flashDropAfter = static_cast<unsigned>(n);
    } else if (word == "--flash-never-return") {
      options.flashNeverReturn = true;
    } else if (word == "--flash-keep-old") {
      options.flashKeepOld = true;
    } else if (word == "--enable-ignored") {
      options.enableIgnored = true;
    } else if (word == "--link") {
      linkPath = text();
    } else if (word == "--lifetime") {
      value(&lifetimeSec);
    } else if (word == "--quiet") {
      quiet = true;
    } else if (word == "--help" || word == "-h") {
      std::printf(kUsage, consolesim::ScenarioNames());
      return 0;
    } else {
      std::fprintf(stderr, "consolesim: unknown option \"%s\"\n", word.c_str());
      std::fprintf(stderr, kUsage, consolesim::ScenarioNames());
      return 2;
    }
  }

  Line line;
  if (!OpenLine(&line)) return 1;

  if (!linkPath.empty()) {
    struct stat st;
    if (lstat(linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "consolesim: %s exists and is not a link; not replacing it\n",
                     linkPath.c_str());
        return 1;
      }
      unlink(linkPath.c_str());
    }
    if (!PointLink(linkPath, line.path)) return 1;
  }

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::printf("%s\n", line.path.c_str());
  std::fflush(stdout);

  consolesim::MachineConsole console(options);
  std::deque<Due> queue;
  long long bootAt = -1;
  long long dropAt = -1;    // the line goes away once what is due by then is out
  long long relinkAt = -1;  // a fresh terminal comes up
  auto schedule = [&](const consolesim::Answer& answer) {
    long long at = NowMs();
    if (!queue.empty() && queue.back().at > at) at = queue.back().at;
    for (const consolesim::Piece& p : answer.pieces) {
      at += p.delayMs;
      queue.push_back({at, p.text});
    }
    if (answer.bootAfterMs >= 0) bootAt = at + answer.bootAfterMs;
    if (answer.dropLine) dropAt = at;
  };
  size_t eventsLogged = 0;
  auto logEvents = [&]() {
    for (; eventsLogged < console.events().size(); ++eventsLogged) {
      if (!quiet) std::fprintf(stderr, "consolesim: %s\n", console.events()[eventsLogged].c_str());
    }
  };
  schedule(console.PowerOn());

  const long long endAt = lifetimeSec > 0 ? NowMs() + lifetimeSec * 1000 : -1;
  const int chatterMs = console.chatterIntervalMs();
  long long chatterAt = chatterMs > 0 ? NowMs() + chatterMs : -1;
  bool blocked = false;  // the terminal's input queue is full: wait until it drains

  while (!stopRequested) {
    long long now = NowMs();
    if (endAt >= 0 && now >= endAt) break;
    if (bootAt >= 0 && now >= bootAt) {
      bootAt = -1;
      schedule(console.Boot());
      logEvents();
    }
    if (relinkAt >= 0 && now >= relinkAt) {
      relinkAt = -1;
      if (!OpenLine(&line) || (!linkPath.empty() && !PointLink(linkPath, line.path))) break;
      std::printf("%s\n", line.path.c_str());
      std::fflush(stdout);
    }
    if (chatterAt >= 0 && now >= chatterAt) {
      chatterAt = now + chatterMs;
      // Talk only into a line that takes it: unsent chatter is dropped, not hoarded.
      if (queue.empty() && !blocked) queue.push_back({now, console.NextChatter()});
    }
    while (line.master >= 0 && !blocked && !queue.empty() && queue.front().at <= now) {
      std::string& text = queue.front().text;
      ssize_t n = write(line.master, text.data(), text.size());
      if (n > 0) {
        text.erase(0, static_cast<size_t>(n));
        if (text.empty()) queue.pop_front();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        blocked = true;
      }
    }

    if (dropAt >= 0 && now >= dropAt) {
      // The line is pulled: whoever holds the terminal sees it hang up. What was not out is lost.
      dropAt = -1;
      CloseLine(&line);
      queue.clear();
      blocked = false;
      relinkAt = now + kRelinkDelayMs;
    }

    long long next = -1;
    auto consider = [&](long long at) {
      if (at >= 0 && (next < 0 || at < next)) next = at;
    };
    if (!blocked && !queue.empty()) consider(queue.front().at);
    consider(bootAt);
    consider(dropAt);
    consider(relinkAt);
    consider(chatterAt);
    consider(endAt);
    int timeout = next < 0 ? -1 : static_cast<int>(next > now ? next - now : 0);
    // While blocked, look again now and then: a pseudo-terminal does not always say when its
    // input queue drains.
    if (blocked && (timeout < 0 || timeout > 20)) timeout = 20;
    pollfd p{line.master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0};
    int ready = poll(&p, line.master >= 0 ? 1 : 0, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::perror("consolesim: poll");
      break;
    }
    blocked = false;
    if (ready > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      ssize_t n = read(line.master, buf, sizeof buf);
      if (n > 0) {
        size_t before = console.commands().size();
        bool wasUp = console.up();
        schedule(console.Receive(std::string(buf, static_cast<size_t>(n))));
        if (!quiet) {
          for (size_t i = before; i < console.commands().size(); ++i) {
            std::fprintf(stderr, "consolesim: received \"%s\"%s\n",
                         LoggedCommand(console.commands()[i]).c_str(),
                         wasUp ? "" : " (machine down)");
          }
        }
        logEvents();
      }
    }
  }

  if (!linkPath.empty()) {
    // Remove the link only while it still points at this terminal.
    char target[4096];
    ssize_t n = readlink(linkPath.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = '\0';
      if (line.path == target) unlink(linkPath.c_str());
    }
  }
  CloseLine(&line);
  return 0;
}
