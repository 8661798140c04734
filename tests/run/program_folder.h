// A program folder for update-run tests: the process runner library as the program finds it
// beside itself, and stand-in flash tools written as small scripts.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "process_runner.h"
#include "temp_dir.h"

namespace tiltdesk {

class ProgramFolder {
 public:
  ProgramFolder() {
    std::filesystem::copy_file(SPAWNKIT_LIBRARY, dir_.File("libspawnkit.so"));
    runner_ = MakeRealProcessRunner(dir_.path());
  }
  // A flash tool named romburn that runs this shell text.
  void Script(const std::string& name, const std::string& body) const {
    dir_.Write(name, "#!/bin/sh\n" + body);
    chmod(dir_.File(name).c_str(), 0755);
  }
  void Copy(const std::string& program, const std::string& name) const {
    std::filesystem::copy_file(program, dir_.File(name));
  }
  ProcessRunner& runner() { return *runner_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<ProcessRunner> runner_;
};

}  // namespace tiltdesk
