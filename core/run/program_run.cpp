#include "run/program_run.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <stdexcept>

#include "run/run_report.h"

namespace tiltdesk {
namespace {

const char kUnableToStart[] = "Unable to start program: ";

// Sets Busy for the run and puts back what it was on every way out: an update that runs several
// programs stays busy between them.
class BusyScope {
 public:
  explicit BusyScope(MainModule& m) : m_(m), was_(m.Busy) { m_.Busy = true; }
  ~BusyScope() { m_.Busy = was_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  MainModule& m_;
  bool was_;
};

}  // namespace

std::string ProgramRun::ExtractCommandLine(const std::string& packagePath) {
  const bool blank = packagePath.find_first_of(" \t") != std::string::npos;
  return (blank ? "\"" + packagePath + "\"" : packagePath) + " -dir -over=all";
}

int32_t ProgramRun::ExtractPackage(const std::string& packagePath) {
  return RunProgram(ExtractCommandLine(packagePath), false);
}

int32_t ProgramRun::RunProgram(const std::string& commandLine, bool showProgress) {
  m_.RunOutput.fill(std::string());
  output_ = ToolOutput();
  ownRead_ = false;
  exitCodeRead_ = false;
  started_ = false;
  startReasonKnown_ = false;
  failure_.clear();
  BusyScope busy(m_);
  if (log_) log_->Event(std::time(nullptr), "Start: " + commandLine);
  Error bindError;
  if (!runner_.Bind(&bindError)) {
    if (log_) log_->Event(std::time(nullptr), "Not started: " + bindError.text);
    failure_ = kUnableToStart + bindError.text;
    return -1;
  }
  try {
    return Run(commandLine, showProgress);
  } catch (const std::bad_alloc&) {
    failure_ = std::string(kUnableToStart) + "out of memory";
  } catch (const std::runtime_error& e) {
    failure_ = kUnableToStart + std::string(e.what());
  }
  return -1;
}

void ProgramRun::TakeOutput(bool whole) {
  std::string bytes;
  if (whole) {
    // The program has ended, so the file no longer grows: read until nothing more comes.
    size_t before;
    do {
      before = bytes.size();
      ownRead_ = runner_.ReadNewOutput(&bytes, kReadPerStep) || ownRead_;
    } while (bytes.size() > before);
  } else {
    ownRead_ = runner_.ReadNewOutput(&bytes, kReadPerStep) || ownRead_;
  }
  if (bytes.empty()) return;
  takenBytes_ += bytes.size();
  output_.Take(bytes);
  if (log_) log_->Output(bytes);
}

void ProgramRun::TakeLibraryChunks() {
  for (int32_t i = 0; i < 8; ++i) {
    char buffer[1025];
    const int32_t n = runner_.GetLastReadBuffer(buffer, sizeof buffer, i);
    if (n <= 0) continue;
    const std::string chunk(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
    output_.Take(chunk);
    if (log_) log_->Output(chunk);
  }
  output_.Finish();
  if (log_) log_->EndOutput();
}

int32_t ProgramRun::Run(const std::string& commandLine, bool showProgress) {
  int32_t process = 0;
  int32_t started = -1;
  int32_t result = runner_.ExecuteAndReturn(commandLine, ".", &process, &started);
  if (result != 0) {
    const std::string reason = runner_.StartFailureReason(commandLine, result);
    startReasonKnown_ = !reason.empty();
    if (log_) {
      log_->Event(std::time(nullptr), "Not started: code " + std::to_string(result) +
                                          (reason.empty() ? "" : "\n" + reason));
    }
    failure_ = kUnableToStart + std::to_string(result) + (reason.empty() ? "" : "\r" + reason);
    return -1;
  }
  if (started == -1) {
    if (log_) log_->Event(std::time(nullptr), "Not started: no work space");
    failure_ = "Unable to create work space";
    return -1;
  }
  started_ = true;
  std::string failure;
  ProcessRunner::WaitResult lastWait = ProcessRunner::kWaitTimeout;
  guard_.Begin(process, showProgress);
  int32_t percent = 0;
  try {
    while (lastWait == ProcessRunner::kWaitTimeout) {
      lastWait = view_.WaitWhileResponsive(runner_, process, kWaitStepMs);
      TakeOutput(false);
      int32_t polled = 0;
      if (showProgress) {
        // The library's own poll keeps its side of the run; the bar follows the last counter of
        // all the output, which the library's reads of at most one chunk could fall behind.
        const bool read = runner_.CheckRomburnStatus(&polled) == 0;
        if (output_.Percent() >= 0) {
          percent = output_.Percent();
          view_.SetProgress(percent);
        } else if (read) {
          percent = std::clamp(polled, 0, 100);
          view_.SetProgress(percent);
        }
      }
      if (lastWait == ProcessRunner::kWaitTimeout)
        guard_.Step(showProgress ? OutputSignature() : 0, percent);
    }
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  // Whatever broke off the run, a flash tool is never cut off mid-write unless the technician
  // stops it: wait for its end, still answering the window, before its handles go.
  while (lastWait == ProcessRunner::kWaitTimeout) {
    lastWait = view_.WaitWhileResponsive(runner_, process, kWaitStepMs);
    if (lastWait == ProcessRunner::kWaitTimeout) guard_.Step(0, percent);
  }
  guard_.End();
  TakeOutput(true);
  output_.Finish();
  if (log_) log_->EndOutput();
  if (showProgress) {
    int32_t ignored = 0;
    runner_.CheckRomburnStatus(&ignored);
    // Where the capture file could not be read beside the library, its kept chunks are all
    // there is.
    if (!ownRead_) TakeLibraryChunks();
    if (output_.Percent() >= 0) {
      // The last counter, 100 % for a tool that counted down to 0, shown before the bar goes.
      view_.SetProgress(output_.Percent());
      window_.DoEvents();
    }
    m_.RunOutput = output_.Details();
  }
  // Also after a run that was not watched: the capture file would otherwise stay in the install
  // folder until the next run.
  runner_.CloseStatusHandle();
  int32_t exitCode = 0;
  exitCodeRead_ = lastWait == ProcessRunner::kWaitEnded && runner_.ExitCode(process, &exitCode);
  runner_.CloseProcess(process);
  // A run whose end cannot be seen has failed, never succeeded.
  if (failure.empty() && !exitCodeRead_) failure = "the program's end could not be awaited";
  if (log_) {
    log_->Event(std::time(nullptr),
                exitCodeRead_ ? "Exit code " + ExitCodeText(exitCode) : "Broken off: " + failure);
  }
  if (!failure.empty()) {
    exitCodeRead_ = false;
    failure_ = kUnableToStart + failure;
    return -1;
  }
  return exitCode;
}

uint64_t ProgramRun::OutputSignature() {
  // Where the capture file is read here, the bytes taken in so far say whether anything came.
  if (ownRead_) return takenBytes_;
  // FNV-1a over the kept chunks: a new chunk shifts them all.
  uint64_t hash = 1469598103934665603ull;
  for (int32_t i = 0; i < 8; ++i) {
    char buffer[1025];
    const int32_t n = runner_.GetLastReadBuffer(buffer, sizeof buffer, i);
    const size_t length = n <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1);
    for (size_t k = 0; k < length; ++k)
      hash = (hash ^ static_cast<unsigned char>(buffer[k])) * 1099511628211ull;
    hash = (hash ^ static_cast<uint64_t>(n > 0 ? n : 0)) * 1099511628211ull;
  }
  return hash;
}

}  // namespace tiltdesk
