// The part of the process runner that is the same on every system: binding spawnkit's four
// exports by name and forwarding to them. Each system's runner adds what only it knows: how a
// program is waited for, stopped and searched for, and its own read of the capture file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "process_runner.h"
#include "shared_library.h"
#include "spawnkit/spawnkit.h"

namespace tiltdesk {

class SpawnkitRunner : public ProcessRunner {
 public:
  // ownFolder: where the library is looked for first; absolute, or empty for the search alone.
  explicit SpawnkitRunner(std::string ownFolder) : ownFolder_(std::move(ownFolder)) {}

  bool Bind(Error* error) final;
  int32_t ExecuteAndReturn(const std::string& commandLine, const std::string& directory,
                           int32_t* processHandle, int32_t* started) final;
  int32_t CheckRomburnStatus(int32_t* percent) final;
  int32_t GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) final;
  int32_t CloseStatusHandle() final;

 protected:
  const std::string& ownFolder() const { return ownFolder_; }

  // Once, after the library was bound: sets up where bare program words are looked for.
  virtual void PrepareSearch() = 0;
  // A start this system refuses before the library is asked: its error code, or 0 to go ahead.
  virtual int32_t RefuseStart(const std::string& commandLine) {
    (void)commandLine;
    return 0;
  }
  // After a successful start (processHandle 0 when the library gave none): keeps what this
  // system needs of the new process and opens its own read of the capture file in directory.
  virtual void Started(int32_t processHandle, const std::string& directory) = 0;
  // Lets go of the runner's own read of the capture file.
  virtual void CloseOutput() = 0;

 private:
  bool Load(Error* error);
  template <typename Fn>
  bool Resolve(const char* name, Fn* fn, Error* error);

  std::string ownFolder_;
  bool bindDone_ = false;
  bool bound_ = false;
  Error bindError_;
  std::unique_ptr<SharedLibrary> library_;
  decltype(&::ExecuteAndReturn) execute_ = nullptr;
  decltype(&::CheckRomburnStatus) check_ = nullptr;
  decltype(&::GetLastReadBuffer) readBuffer_ = nullptr;
  decltype(&::CloseStatusHandle) close_ = nullptr;
};

}  // namespace tiltdesk
