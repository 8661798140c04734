// The command line under stop requests while a flash tool runs: the real program, the simulated
// machine on a pseudo-terminal, a real package, and a stand-in flash tool that does not end by
// itself (or the real one). Every wait on the program or the tool has a watchdog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_simulator.h"
#include "program_folder.h"
#include "temp_dir.h"

extern char** environ;

namespace tiltdesk {
namespace {

constexpr int kProgramWatchdogMs = 60000;

// The command-line program started in the install folder, its output read through a pipe.
class Program {
 public:
  Program(const std::string& path, const std::string& folder, std::vector<std::string> args,
          const std::string& runtimeDir) {
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // Reads until text has been printed or the output ends; false at the watchdog.
  bool ReadUntil(const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgramWatchdogMs);
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[1024];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads to the end of the output and reaps the program; its exit status, or -1 at the watchdog.
  int Finish() {
    ReadUntil(std::string(1, '\0'));  // never printed: reads to the end or the watchdog
    // The output ends as the program exits; the exit itself follows at once.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t got = 0;
    while ((got = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      sched_yield();
    if (got != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int signal) const { kill(pid_, signal); }

  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Whether a process still runs (a zombie does not).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

// Waits, with the watchdog, for a process that was signalled to go.
bool Ends(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    sched_yield();
  }
  return true;
}

struct Bench {
  Bench() : link(work.File("com1")), sim(CONSOLESIM_PATH, link, {}) {
    folder.Copy(TILTDESK_PATH, "tiltdesk");
    std::filesystem::create_directories(install);
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string command = std::string("\"") + MKPACKAGE +
                                "\" --game 50120 --version 1.20 --date 03152026 --parts B "
                                "--program 1 --stub \"" +
                                PKGSTUB + "\" --out \"" + install + "\" >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    mkfifo(started.c_str(), 0600);
  }
  // A flash tool that never ends by itself: it names itself and a helper in its group through
  // the fifo, then waits for the helper.
  void HangingTool() {
    folder.Script("romburn", "sleep 600 &\necho \"$$ $!\" > \"" + started + "\"\nwait\n");
  }
  // Opens the fifo and reads the tool's and the helper's ids; false at the watchdog.
  bool ToolStarted(pid_t* tool, pid_t* helper) {
    int fd = open(started.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) < 0) break;
      char buf[64];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    long a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%ld %ld", &a, &b) != 2) return false;
    *tool = static_cast<pid_t>(a);
    *helper = static_cast<pid_t>(b);
    return true;
  }
  Program Start() {
    return Program(folder.dir().File("tiltdesk"), install,
                   {"--com1", link, "--com2", work.File("no-com2"), "update", "--version", "1.20",
                    "--tick-ms", "20"},
                   runtime);
  }
  bool CaptureLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(install)) {
      if (entry.path().filename().string().find("SPAWNTMP") != std::string::npos) return true;
    }
    return false;
  }

  TempDir work;
  std::string link;
  Simulator sim;
  ProgramFolder folder;
  std::string install = work.File("install");
  std::string runtime = work.File("runtime");
  std::string started = work.File("started");
};

// The first request warns and the run goes on; the second stops the tool with everything it
// started, and the program reports the failure with the tool's output and ends non-zero.
TEST(CommandLineStop, TwoRequestsStopTheToolAndItsGroup) {
  for (int signal : {SIGINT, SIGTERM}) {
    Bench b;
    ASSERT_TRUE(b.sim.ready());
    b.HangingTool();
    Program p = b.Start();
    pid_t tool = 0, helper = 0;
    ASSERT_TRUE(b.ToolStarted(&tool, &helper)) << signal << p.output;
    p.Signal(signal);
    ASSERT_TRUE(p.ReadUntil("Ask to stop again within 5 seconds")) << signal << p.output;
    EXPECT_TRUE(Running(tool)) << signal;
    EXPECT_TRUE(Running(helper)) << signal;
    p.Signal(signal);
    EXPECT_NE(p.Finish(), 0) << signal << p.output;
    EXPECT_NE(p.output.find("The update was stopped before romburn ended"), std::string::npos)
        << signal << p.output;
    EXPECT_NE(p.output.find("Updating Game - failed"), std::string::npos) << signal << p.output;
    EXPECT_TRUE(Ends(tool)) << signal;
    EXPECT_TRUE(Ends(helper)) << signal;
    EXPECT_FALSE(b.CaptureLeft()) << signal;
  }
}

// A closed terminal does not end the update: the real flash tool finishes and the machine comes
// back with the package's version.
TEST(CommandLineStop, AClosedTerminalLetsTheUpdateFinish) {
  Bench b;
  ASSERT_TRUE(b.sim.ready());
  b.folder.Copy(ROMBURN, "romburn");
  setenv("TILTDESK_COM1", b.link.c_str(), 1);
  Program p = b.Start();
  unsetenv("TILTDESK_COM1");
  ASSERT_TRUE(p.ReadUntil("Updating Game....")) << p.output;
  p.Signal(SIGHUP);
  EXPECT_EQ(p.Finish(), 0) << p.output;
  EXPECT_NE(p.output.find("Version 1.20"), std::string::npos) << p.output;
  EXPECT_FALSE(b.CaptureLeft());
}

}  // namespace
}  // namespace tiltdesk
