// The acquire dialogue fed whatever a console might send, in whatever pieces, tick by tick.
//
// Input: an action byte, then records. An action byte starts, by its value modulo 4, a Connect
// (0 and 3; a connected window is disconnected first), the update-disable command (1) or the wait
// for a machine restarting after a flash (2). A record is a header byte h, then h & 0x3F bytes
// of console text, led by an action byte when h & 0x80 and by a byte r when h & 0x40: from 128
// up, the text is then repeated to fill (r - 127) * 16 KiB (a console that will not stop
// talking; the input's text in all is held to a few MiB, past the buffer's cap). The text
// arrives and one tick runs. While no dialogue runs the timer does not tick: a record with an
// action byte starts that action first, any other is dropped. When the input runs out, silent
// ticks run until the dialogue ends.
//
// Checked: every command is one the dialogue knows, follows the one before it in the dialogue's
// order and answers text that came since it; a new dialogue ("\r" alone) begins only at a
// Connect or in the restart handling, at most twice per "reboot"; the console buffer never grows
// past its cap; no command step outlasts its idle allowance (twice it for a talking console), and
// the restart wait its silent allowance, with its talk bounded by the cap; every dialogue ends
// with the timer stopped and the port closed.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "app/main_form.h"
#include "fakes.h"
#include "fuzz_check.h"
#include "link/game_link.h"
#include "scripted_host.h"
#include "virtual_file_system.h"

namespace {

using namespace tiltdesk;

constexpr size_t kRepeatUnit = 16 * 1024;
constexpr size_t kMaxFedBytes = 3u << 20;
// Idle ticks a step may use: 60 for a command, plus 5 each for the two follow-ups that read a
// reply already there; 180 while waiting for a restart.
constexpr int kStepIdleAllowance = 70;
constexpr int kRestartIdleAllowance = 180;
// From any point a silent console ends the dialogue within a restart wait and two new
// dialogues' six ticks; this is far above that.
constexpr int kSilentTicksToEnd = 2000;

const char kBare[] = "";
const std::map<std::string, std::set<std::string>> kNext = {
    {"bootdata current", {"bootdata rom", "bootdata flash"}},
    {"bootdata flash", {"romburn enable"}},
    {"romburn enable", {"reboot"}},
    {"reboot", {}},
    {"bootdata rom", {}},
    {kBare, {"bootdata current"}},
    {"romburn disable", {}},
};

enum Action { kConnect, kDisable, kAwaitRestart };

class Harness {
 public:
  Harness() {
    system.currentDir = "/fz";
    FUZZ_CHECK(form.Form_Load());
  }

  bool Running() const { return form.ui()("Timer1").interval != 0; }

  void Start(uint8_t actionByte) {
    action_ = actionByte % 4 == 1 ? kDisable : actionByte % 4 == 2 ? kAwaitRestart : kConnect;
    lastCommand_.clear();
    haveCommand_ = false;
    dialogues_ = reboots_ = 0;
    ResetStep();
    if (action_ == kConnect) {
      if (form.link().Connected()) form.ConnectButton_Click();
      form.ConnectButton_Click();
    } else if (action_ == kDisable) {
      form.AboutButton_MouseUp(1, 3, 0, 0);
    } else {
      form.link().AwaitRestartAfterFlash();
    }
    ReadCommands(true, false);
    AfterStep();
  }

  void Tick(const std::string& text) {
    const int modeBefore = form.link().ConnectMode();
    const bool open = serial.IsOpen();
    if (open) serial.incoming += text;
    const bool dataCame = open && !text.empty();
    form.DialogueTick();
    ++ticks_;
    if (dataCame) {
      dataSinceCommand_ = true;
      bytes_ += text.size();
    } else {
      ++silentTicks_;
    }
    ReadCommands(false, modeBefore == kConnectAfterRestart);
    AfterStep();
  }

  void TickToEnd() {
    for (int i = 0; Running(); ++i) {
      FUZZ_CHECK(i < kSilentTicksToEnd);
      Tick("");
    }
  }

  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  FakeSerialPort serial;
  VirtualFileSystem fs;
  MainForm form{m, {host, system, serial, fs}};

 private:
  void ResetStep() {
    ticks_ = silentTicks_ = 0;
    bytes_ = 0;
    dataSinceCommand_ = false;
  }

  void ReadCommands(bool atAction, bool restarting) {
    while (read_ < serial.written.size()) {
      size_t cr = serial.written.find('\r', read_);
      FUZZ_CHECK(cr != std::string::npos);
      std::string command = serial.written.substr(read_, cr - read_);
      read_ = cr + 1;
      FUZZ_CHECK(kNext.count(command) == 1);
      if (command == kBare) {
        FUZZ_CHECK((atAction && action_ == kConnect) || restarting);
        ++dialogues_;
        FUZZ_CHECK(dialogues_ <= 1 + 2 * reboots_ + (action_ == kAwaitRestart ? 2 : 0));
      } else if (command == "romburn disable") {
        FUZZ_CHECK(atAction && action_ == kDisable && !haveCommand_);
      } else {
        FUZZ_CHECK(haveCommand_ && kNext.at(lastCommand_).count(command) == 1);
        FUZZ_CHECK(dataSinceCommand_);
      }
      if (command == "reboot") ++reboots_;
      lastCommand_ = command;
      haveCommand_ = true;
      ResetStep();
    }
  }

  void AfterStep() {
    FUZZ_CHECK(form.link().ConsoleBuffer().size() <= GameLink::kConsoleBufferLimit);
    for (const ShownMessage& msg : host.messages) {
      FUZZ_CHECK(msg.prompt.find("Internal problem") == std::string::npos);
      FUZZ_CHECK(msg.prompt != "bad acquire state");
    }
    if (!Running()) {
      FUZZ_CHECK(!serial.IsOpen());
      FUZZ_CHECK(form.link().AcquireState() == kAcquireIdle);
      return;
    }
    if (form.link().AcquireState() == kAcquireRestart) {
      // Boot output may run long; only the buffer cap ends a wait that keeps hearing text.
      FUZZ_CHECK(silentTicks_ <= kRestartIdleAllowance);
      FUZZ_CHECK(bytes_ <= GameLink::kConsoleBufferLimit);
    } else {
      FUZZ_CHECK(silentTicks_ <= kStepIdleAllowance);
      FUZZ_CHECK(ticks_ <= 2 * kStepIdleAllowance + 2);
    }
  }

  Action action_ = kConnect;
  std::string lastCommand_;
  bool haveCommand_ = false;
  int dialogues_ = 0;
  int reboots_ = 0;
  int ticks_ = 0;
  int silentTicks_ = 0;
  size_t bytes_ = 0;
  bool dataSinceCommand_ = false;
  size_t read_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Harness h;
  size_t at = 0, fed = 0;
  h.Start(data[at++]);
  while (at < size) {
    const uint8_t header = data[at++];
    int action = -1;
    if ((header & 0x80) && at < size) action = data[at++];
    size_t fill = 0;
    if ((header & 0x40) && at < size) {
      const uint8_t r = data[at++];
      if (r >= 128) fill = (r - 127u) * kRepeatUnit;
    }
    size_t length = header & 0x3F;
    if (length > size - at) length = size - at;
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if (!h.Running()) {
      if (action < 0) continue;
      h.Start(static_cast<uint8_t>(action));
    }
    if (!text.empty() && fill > text.size() && fed + fill <= kMaxFedBytes) {
      std::string unit = text;
      while (text.size() + unit.size() <= fill) text += unit;
    }
    fed += text.size();
    if (h.Running()) h.Tick(text);
  }
  h.TickToEnd();
  return 0;
}
