// Starts the outside programs of an update the way this system can run them. On Linux: a package
// that is a Windows program runs through Wine, and every package runs confined to a folder of its
// own, from which its game folder is handed over to the install folder after the run; a flash tool
// found only as romburn.exe runs through Wine. On Windows everything starts as written.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "process_runner.h"

namespace tiltdesk {

// What a launch tells the technician.
struct LaunchNotices {
  // A line for the status log (and the command line's output), such as the first preparation of
  // Wine; the window should be redrawn before the work behind it begins.
  std::function<void(const std::string&)> say;
  // A failure that stops a program from starting, shown before the run's own "Unable to ..." line.
  std::function<void(const std::string&)> trouble;
  // Keeps the window answering during a long preparation.
  std::function<void()> pump;
};

// Wraps the process runner so that the package run (a path followed by " -dir -over=all") and the
// flash tool run ("romburn ...") start as described above; every other command line, and every
// call besides the start, goes to inner unchanged.
std::unique_ptr<ProcessRunner> MakeLaunchingRunner(std::unique_ptr<ProcessRunner> inner,
                                                   LaunchNotices notices);

}  // namespace tiltdesk
