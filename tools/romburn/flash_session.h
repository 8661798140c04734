// One flash run over an open console line: wake the console, then for each image announce it,
// send its blocks (each acknowledged or refused by the machine) and have the machine check the
// whole image; at the end commit, after which the machine restarts by itself. Progress and
// failures go to the report; the result is romburn's exit code.
#pragma once

#include <string>
#include <vector>

#include "report.h"
#include "rom_image.h"
#include "serial_port.h"

namespace romburn {

struct SessionTiming {
  int wakeTries = 3;
  int wakeWaitMs = 700;       // for the prompt after each carriage return
  int commandWaitMs = 5000;   // for the answer to the announcement
  int blockWaitMs = 3000;     // for a block's verdict; one silent block is sent again
  int blockAttempts = 3;      // sends of a block the machine refuses before giving up
  int checkWaitMs = 10000;    // for the image check and the commit
  int progressEveryMs = 250;  // at most one progress line this often (plus the first and last)
};

class FlashSession {
 public:
  FlashSession(tiltdesk::SerialPort& port, const Report& report, SessionTiming timing = {});
  int Run(const std::vector<RomImage>& images);

 private:
  enum class Wait { kPrompt, kTimeout, kLineLost };

  int Wake();
  int Transfer(const RomImage& image);
  int SendBlock(const RomImage& image, unsigned seq, unsigned blocks);
  // Sends the line with its carriage return, then gathers the answer until it ends in the prompt.
  Wait Exchange(const std::string& line, int timeoutMs, std::string* reply);
  Wait ReadReply(int timeoutMs, std::string* reply);
  void Progress(const std::string& text, bool force);
  int Fail(int code, const std::string& reason);

  tiltdesk::SerialPort& port_;
  const Report& report_;
  SessionTiming timing_;
  unsigned total_ = 0;
  unsigned done_ = 0;
  long long lastProgressMs_ = -1;
};

}  // namespace romburn
