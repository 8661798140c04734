// romburn's exit codes: 0 when the machine accepted the new images and restarts, a distinct
// positive code for each kind of failure.
#pragma once

namespace romburn {

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 2,         // the command line is not one romburn accepts
  kExitImages = 3,        // an image is missing or unusable
  kExitPort = 4,          // the serial port cannot be opened (absent, held by another program)
  kExitNotAnswering = 5,  // no console prompt when the machine was woken
  kExitRefused = 6,       // the machine refused the transfer or a block
  kExitLineLost = 7,      // the line went away, or the machine stopped answering mid-transfer
  kExitCheckFailed = 8,   // the machine's check of the whole image or the commit failed
};

}  // namespace romburn
