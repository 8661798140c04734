// A process runner that hands every call on to another one. A runner that changes only some
// calls (how a package is started, a test that hides the capture file) derives from it and
// overrides just those.
#pragma once

#include "process_runner.h"

namespace tiltdesk {

class ForwardingProcessRunner : public ProcessRunner {
 public:
  // inner must outlive this runner.
  explicit ForwardingProcessRunner(ProcessRunner& inner) : inner_(inner) {}

  bool Bind(Error* error) override { return inner_.Bind(error); }
  int32_t ExecuteAndReturn(const std::string& commandLine, const std::string& directory,
                           int32_t* processHandle, int32_t* started) override {
    return inner_.ExecuteAndReturn(commandLine, directory, processHandle, started);
  }
  int32_t CheckRomburnStatus(int32_t* percent) override {
    return inner_.CheckRomburnStatus(percent);
  }
  int32_t GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) override {
    return inner_.GetLastReadBuffer(buffer, bufferSize, index);
  }
  int32_t CloseStatusHandle() override { return inner_.CloseStatusHandle(); }
  WaitResult WaitForProcess(int32_t processHandle, int timeoutMs) override {
    return inner_.WaitForProcess(processHandle, timeoutMs);
  }
  int EndNotifier(int32_t processHandle) override { return inner_.EndNotifier(processHandle); }
  bool ExitCode(int32_t processHandle, int32_t* code) override {
    return inner_.ExitCode(processHandle, code);
  }
  bool Stop(int32_t processHandle, bool force) override {
    return inner_.Stop(processHandle, force);
  }
  void CloseProcess(int32_t processHandle) override { inner_.CloseProcess(processHandle); }
  bool ReadNewOutput(std::string* bytes, size_t maxBytes) override {
    return inner_.ReadNewOutput(bytes, maxBytes);
  }
  std::string StartFailureReason(const std::string& commandLine, int32_t code) override {
    return inner_.StartFailureReason(commandLine, code);
  }

 protected:
  ProcessRunner& inner() { return inner_; }

 private:
  ProcessRunner& inner_;
};

}  // namespace tiltdesk
