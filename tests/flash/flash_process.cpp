/*
 * Runs the flash tool and the console simulator as child processes for the tests, and gives the
 * tests the program's own end of the serial line. `Start` forks and execs a child with chosen
 * output descriptors. Each output pipe is drained by a `PipeText` thread, which wakes waiters
 * through a condition variable. `Simulator` and `RunRomburn` build on these and bound every wait
 * by `kWatchdogMs`, killing a child that overruns. `Terminal` opens the port the way the program
 * does and gathers text up to the console prompt.
 */
#include "flash_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace flashtest {
namespace {

// The pointers point into `texts`, so that vector must outlive the result and must not be resized;
// the trailing null ends the list for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(&t[0]);
  out.push_back(nullptr);
  return out;
}

// Starts `args` with standard output and error on the given descriptors, in `dir` when given.
pid_t Start(std::vector<std::string> args, std::vector<std::string> env, int out, int err,
            const std::string& dir) {
  // The pointer arrays are built before fork, so the child allocates nothing before execve.
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = fork();
  if (pid == 0) {
    // A child that cannot set itself up exits with 127; a failed fork returns -1 to the caller,
    // and `Reap` turns that into -1.
    if ((!dir.empty() && chdir(dir.c_str()) != 0) || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    // Standard input comes from /dev/null, so a child never reads the test's input; if the open
    // fails, the inherited input stays.
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // execve does no PATH search, so `args[0]` must be a full path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::vector<std::string> Environment(const std::string& com1) {
  std::vector<std::string> env;
  // Any inherited TILTDESK_COM variable (12 characters of prefix) is dropped, so only the mapping
  // given here reaches the child.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TILTDESK_COM", 12) != 0) env.push_back(*e);
  }
  if (!com1.empty()) env.push_back("TILTDESK_COM1=" + com1);
  return env;
}

// Reaps the child, or kills it when it has not ended within timeoutMs; its exit code or -1.
int Reap(pid_t pid, bool ended) {
  // A child that never started has nothing to reap, and kill(-1) would reach every process.
  if (pid <= 0) return -1;
  int status = 0;
  // A child that has not ended is killed and then waited for, so no zombie is left behind.
  if (!ended) kill(pid, SIGKILL);
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The exit code counts only for a child that ended by itself with a normal exit; a killed or
  // signalled child gives -1.
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flashtest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; on failure `path_` stays empty and the destructor
  // removes nothing.
  if (mkdtemp(&pattern[0])) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& content) const {
  // Parent folders are created first, so names such as "50120/x.rom" work.
  std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
  std::ofstream(File(name), std::ios::binary) << content;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PipeText::PipeText(int fd) : fd_(fd) {
  // The read runs without the lock, so `Text` and the waits are never held up by a blocking read;
  // an interrupted read is simply retried.
  reader_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      // End of file and read errors both mark the pipe closed and wake every waiter.
      if (n <= 0) {
        closed_ = true;
        changed_.notify_all();
        return;
      }
      text_.append(buf, static_cast<size_t>(n));
      changed_.notify_all();
    }
  });
}

PipeText::~PipeText() {
  // The join waits until every writer of the pipe has closed it; the descriptor is closed only
  // after that, so the thread never reads a closed descriptor.
  reader_.join();
  close(fd_);
}

bool PipeText::WaitFor(const std::string& needle, int timeoutMs, size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked again on each append, so text that arrived before the call also
  // counts.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return text_.size() >= from && text_.find(needle, from) != std::string::npos;
  });
}

bool PipeText::WaitClosed(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return closed_; });
}

std::string PipeText::Text() {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

Simulator::Simulator(const std::string& link, const std::vector<std::string>& options) {
  std::vector<std::string> args = {CONSOLESIM_PATH, "--link", link};
  args.insert(args.end(), options.begin(), options.end());
  int out[2], err[2];
  // O_CLOEXEC keeps these ends out of the child except where dup2 puts them on 1 and 2. On failure
  // `pid_` stays -1 and `out_` stays null, which makes `ready()` false.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  pid_ = Start(args, Environment(""), out[1], err[1], "");
  // Closing the parent's write ends lets each reader see end of file once the simulator exits.
  close(out[1]);
  close(err[1]);
  out_ = std::make_unique<PipeText>(out[0]);
  err_ = std::make_unique<PipeText>(err[0]);
}

Simulator::~Simulator() {
  if (pid_ > 0) {
    // The simulator is asked to end, given up to the watchdog for its output to close, and then
    // `Reap` kills it if it has not.
    kill(pid_, SIGTERM);
    // The pipes close when it has ended; a simulator that does not end is killed.
    Reap(pid_, out_->WaitClosed(kWatchdogMs));
  }
}

bool Simulator::WaitForTerminal(int n) {
  // Each round waits for a newline at or after `from`, then moves past it. For n = 2 and "a\nb\n",
  // `from` becomes 2 and the loop then waits for the second newline.
  for (size_t from = 0; n > 0; --n) {
    if (!out_->WaitFor("\n", kWatchdogMs, from)) return false;
    // The search cannot miss, because `WaitFor` has already seen this newline and the text only
    // grows.
    from = out_->Text().find('\n', from) + 1;
  }
  return true;
}

RunResult RunRomburn(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& com1) {
  RunResult result;
  std::string outPath = dir + "/romburn.out";
  // Standard output goes to a file rather than a pipe; if the file or the pipe cannot be made, the
  // result keeps exit code -1.
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err[2];
  if (out < 0 || pipe2(err, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argv = {ROMBURN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The tool runs in `dir`, so relative image paths resolve inside the scratch folder.
  pid_t pid = Start(argv, Environment(com1), out, err[1], dir);
  close(out);
  close(err[1]);
  bool ended;
  {
    // Standard error closes when the tool ends.
    PipeText errors(err[0]);
    ended = errors.WaitClosed(kWatchdogMs);
    // Killing an overrunning tool closes its standard error, so the join in the `PipeText`
    // destructor can return at the end of this block.
    if (!ended && pid > 0) kill(pid, SIGKILL);
    result.errors = errors.Text();
  }
  // Reaped only after the block, so a tool that overran reports -1.
  result.exitCode = Reap(pid, ended);
  std::ifstream in(outPath, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The output file is read once the tool has ended and is then removed.
  unlink(outPath.c_str());
  return result;
}

Terminal::Terminal(const std::string& link) {
  tiltdesk::SerialPortPaths paths;
  // COM1 is mapped to the simulator's link, and the port is opened with the settings the program
  // uses.
  paths.Set(1, link);
  port_ = tiltdesk::MakeRealSerialPort(paths);
  tiltdesk::Error error;
  if (!port_->Open(1, "9600,N,8,1", &error)) openError_ = error.text;
}

bool Terminal::WaitForReply(const std::string& needle, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A reply counts only once the text ends with the "% " prompt; an empty needle therefore waits
    // for the prompt alone.
    bool prompt = text_.size() >= 2 && text_.compare(text_.size() - 2, 2, "% ") == 0;
    if (prompt && text_.find(needle) != std::string::npos) return true;
    // The time left is worked out again on every round, so all the waits together stay within
    // `timeoutMs`.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || !port_->WaitReadable(static_cast<int>(left))) return false;
    std::string data = port_->ReadAll();
    if (data.empty()) return false;  // the line is gone
    text_ += data;
  }
}

bool Terminal::StaysSilent(int timeoutMs) {
  if (port_->WaitReadable(timeoutMs)) {
    // Whatever arrived is kept in `text_` for the caller to inspect.
    text_ += port_->ReadAll();
    return false;
  }
  return true;
}

}  // namespace flashtest
