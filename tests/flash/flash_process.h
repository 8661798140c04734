// The flash tool and the console simulator as child processes for the tests, with a scratch
// folder, and the program's side of the console line. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial_port.h"

namespace flashtest {

constexpr int kWatchdogMs = 20000;

// A fresh folder, removed with its contents at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// Everything a child writes on one pipe, gathered by a thread so the child never blocks on it.
class PipeText {
 public:
  explicit PipeText(int fd);
  ~PipeText();
  // Waits until the text contains `needle` (from offset `from` on); false after timeoutMs.
  bool WaitFor(const std::string& needle, int timeoutMs, size_t from = 0);
  // Waits until the pipe closes; false after timeoutMs.
  bool WaitClosed(int timeoutMs);
  std::string Text();

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool closed_ = false;
  std::thread reader_;
};

// consolesim on its own pseudo-terminal under `link`, its log (standard error) kept.
class Simulator {
 public:
  Simulator(const std::string& link, const std::vector<std::string>& options);
  ~Simulator();
  // True once the terminal is up (its path printed).
  bool ready() { return out_ && out_->WaitFor("\n", kWatchdogMs); }
  // Waits for the n-th terminal path (1 is the first; a lost line brings another).
  bool WaitForTerminal(int n);
  PipeText& log() { return *err_; }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<PipeText> out_;
  std::unique_ptr<PipeText> err_;
};

struct RunResult {
  int exitCode = -1;   // -1: did not end by itself within the watchdog
  std::string output;  // standard output, captured in a file as the caller does
  std::string errors;  // standard error
};

// Runs romburn in `dir` with COM1 mapped to `com1` (empty: left unmapped) and waits for its end.
RunResult RunRomburn(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& com1);

// The program's end of the line, opened as it opens its port.
class Terminal {
 public:
  explicit Terminal(const std::string& link);
  bool open() const { return port_->IsOpen(); }
  const std::string& openError() const { return openError_; }
  bool Send(const std::string& text) { return port_->Write(text); }
  // Gathers text until it contains `needle` and ends with the prompt; false after timeoutMs.
  bool WaitForReply(const std::string& needle, int timeoutMs);
  // True when nothing at all arrives within timeoutMs.
  bool StaysSilent(int timeoutMs);
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::unique_ptr<tiltdesk::SerialPort> port_;
  std::string openError_;
  std::string text_;
};

}  // namespace flashtest
