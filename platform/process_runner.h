// Runs outside programs through the process runner library (spawnkit), bound by name at the first
// use, and waits for them by the process handle it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "error.h"

namespace tiltdesk {

class ProcessRunner {
 public:
  // Results of WaitForProcess.
  enum WaitResult : int32_t {
    kWaitEnded = 0,    // the process has ended
    kWaitTimeout = 1,  // still running when the time ran out
    kWaitFailed = -1,  // the handle cannot be waited on
  };

  virtual ~ProcessRunner() = default;

  // Binds the library and its four functions. The first call does the work and later calls give
  // the same answer. False, with the loader's own words in error->text (and the system's number
  // in error->code where it gives one), when the library or one of the functions cannot be had.
  virtual bool Bind(Error* error) = 0;

  // The library's four functions, with its results (see spawnkit.h). Only after Bind succeeded.
  virtual int32_t ExecuteAndReturn(const std::string& commandLine, const std::string& directory,
                                   int32_t* processHandle, int32_t* started) = 0;
  virtual int32_t CheckRomburnStatus(int32_t* percent) = 0;
  virtual int32_t GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) = 0;
  virtual int32_t CloseStatusHandle() = 0;

  // Waits at most timeoutMs for the process to end, without spinning.
  virtual WaitResult WaitForProcess(int32_t processHandle, int timeoutMs) = 0;
  // A descriptor that becomes readable once the process has ended, so a window's event loop can
  // wait for the end and for input together; -1 where the platform offers none (the caller then
  // waits in short WaitForProcess steps). Owned by the runner until CloseProcess.
  virtual int EndNotifier(int32_t processHandle) = 0;
  // The exit code of a process that WaitForProcess saw end; false when there is none to read.
  virtual bool ExitCode(int32_t processHandle, int32_t* code) = 0;
  // Stops a running program with everything it started: on POSIX its whole process group (the
  // library starts each program in a group of its own), asked to end (SIGTERM) or, with force,
  // killed (SIGKILL); on Windows the process is terminated either way. The caller still waits
  // for the end and closes the handle. False when there was nothing to stop.
  virtual bool Stop(int32_t processHandle, bool force) = 0;
  // Releases the handle and everything kept for it. Callers close only processes that have ended,
  // so nothing is left behind (on POSIX: no zombie).
  virtual void CloseProcess(int32_t processHandle) = 0;

  // What the program of the last ExecuteAndReturn has written since the previous call, appended
  // to *bytes; at most maxBytes at a time. Read from the capture file beside the library's own
  // reads, which keep only the last chunks: this is the whole output, for the details, the
  // progress and the run log. Readable until CloseStatusHandle; false when there is nothing to
  // read from (no run, the file is gone, or it was closed).
  virtual bool ReadNewOutput(std::string* bytes, size_t maxBytes) = 0;

  // Why the library's start of commandLine failed with code, in words a technician can act on:
  // not found (with the folders searched and where to put the program), not a program for this
  // system, not allowed to run. Empty when the code says nothing more than its number.
  virtual std::string StartFailureReason(const std::string& commandLine, int32_t code) = 0;
};

// The library file is looked for in ownDirectory first (empty: the running program's own folder),
// then by the system's library search. Programs named by a bare word on a command line are found
// the same way: the program's own folder first, then the search path; never the current folder.
std::unique_ptr<ProcessRunner> MakeRealProcessRunner(const std::string& ownDirectory = "");

}  // namespace tiltdesk
