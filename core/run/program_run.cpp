#include "run/program_run.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/message_box.h"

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
  BusyScope busy(m_);
  std::string bindError;
  if (!runner_.Bind(&bindError)) {
    window_.MsgBox(kUnableToStart + bindError, kMbOk, kTroubleTitle);
    return -1;
  }
  try {
    return Run(commandLine, showProgress);
  } catch (const std::bad_alloc&) {
    window_.MsgBox(std::string(kUnableToStart) + "out of memory", kMbOk, kTroubleTitle);
  } catch (const std::runtime_error& e) {
    window_.MsgBox(kUnableToStart + std::string(e.what()), kMbOk, kTroubleTitle);
  }
  return -1;
}

int32_t ProgramRun::Run(const std::string& commandLine, bool showProgress) {
  int32_t process = 0;
  int32_t started = -1;
  int32_t result = runner_.ExecuteAndReturn(commandLine, ".", &process, &started);
  if (result != 0) {
    window_.MsgBox(kUnableToStart + std::to_string(result), kMbOk, kTroubleTitle);
    return -1;
  }
  if (started == -1) {
    window_.MsgBox("Unable to create work space", kMbOk, kTroubleTitle);
    return -1;
  }
  std::string failure;
  int32_t lastWait = ProcessRunner::kWaitTimeout;
  guard_.Begin(process, showProgress);
  int32_t percent = 0;
  try {
    while (lastWait == ProcessRunner::kWaitTimeout) {
      lastWait = view_.WaitWhileResponsive(runner_, process, kWaitStepMs);
      if (showProgress && runner_.CheckRomburnStatus(&percent) == 0)
        view_.SetProgress(std::clamp(percent, 0, 100));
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
  if (showProgress) {
    int32_t ignored = 0;
    runner_.CheckRomburnStatus(&ignored);
    CollectOutput();
  }
  // Also after a run that was not watched: the capture file would otherwise stay in the install
  // folder until the next run.
  runner_.CloseStatusHandle();
  int32_t exitCode = 0;
  const bool haveCode =
      lastWait == ProcessRunner::kWaitEnded && runner_.ExitCode(process, &exitCode);
  runner_.CloseProcess(process);
  // A run whose end cannot be seen has failed, never succeeded.
  if (failure.empty() && !haveCode) failure = "the program's end could not be awaited";
  if (!failure.empty()) {
    window_.MsgBox(kUnableToStart + failure, kMbOk, kTroubleTitle);
    return -1;
  }
  return exitCode;
}

uint64_t ProgramRun::OutputSignature() {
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

void ProgramRun::CollectOutput() {
  // A chunk holds up to 1024 bytes. Each entry keeps at most 255 characters of it: its end, where
  // a tool that fails puts its reason (the chunk's beginning would often be only progress).
  for (int32_t i = 0; i < 8; ++i) {
    char buffer[1025];
    int32_t n = runner_.GetLastReadBuffer(buffer, sizeof buffer, i);
    std::string& slot = m_.RunOutput[static_cast<size_t>(i)];
    slot.clear();
    if (n <= 0) continue;
    const size_t length = std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1);
    const size_t keep = std::min<size_t>(length, 255);
    slot.assign(buffer + (length - keep), keep);
  }
}

}  // namespace tiltdesk
