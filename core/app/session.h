// The program's command interface: what a front end or a script asks of the core, in its own
// terms (connected or not, the game, the status lines, the offered updates, the last failure),
// with no control names or captions. The window behind it runs exactly as it does on screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "common/main_module.h"
#include "run/update_run.h"

namespace tiltdesk {

class Session {
 public:
  explicit Session(MainForm& form) : form_(form) {}

  // The window's start-up. False when the program ended during it (another copy runs, or no
  // serial port can be opened).
  bool Start();
  bool Ended() const { return form_.Ended(); }

  // The serial port: whether COMn opened at start-up, and the one chosen.
  bool PortAvailable(int port) const;
  int Port() const { return form_.module().CommPortNumber; }
  // Chooses COMn as the Com option would; false when it is not available.
  bool ChoosePort(int port);

  // Connecting.
  bool Connected() const;
  const GameIdentity& Game() const { return form_.module().ConnectedGame; }
  // Starts a connect (nothing when one is connected already: use Disconnect).
  void Connect();
  void Disconnect();
  // True while a dialogue with the console has the port and waits for its next tick.
  bool DialogueRunning() const;
  // Milliseconds until the dialogue's next tick is due.
  int TickInterval() const;
  void Tick() { form_.DialogueTick(); }
  // Runs the dialogue to its end: wait(ms) lets the tick's time pass, afterTick runs after each
  // tick. The number of ticks, or -1 when maxTicks ran out first.
  long RunDialogue(const std::function<void(int ms)>& wait, long maxTicks,
                   const std::function<void()>& afterTick = {});

  // The update-disable command, after its question. True when the command went out.
  bool RequestDisable();

  // The package library of the install folder (the current folder).
  void UseInstallFolder() { form_.LoadProgramState(); }
  // Imports the packages below folder and lists those for the game; true when every package
  // could be imported.
  bool Scan(const std::string& folder);
  // The same without a machine connected: the list then offers the updates for game.
  bool ScanFor(const std::string& folder, int32_t game);
  // Lists the updates in the install folder offered for game, without a machine connected.
  void ListFor(int32_t game);
  // The offered updates as the list shows them, and the entries behind them.
  std::vector<std::string> OfferedUpdates() const;
  const std::vector<UpdateFileInfo>& OfferedEntries() const;

  // Updating. Chooses offered entry index (0-based) as a click in the list would, presetting the
  // parts options; false when there is no such entry.
  bool SelectUpdate(int index);
  // Chooses a parts option (0 game and sound, 1 game only, 2 sound only); false when the chosen
  // package does not offer it.
  bool ChooseParts(int parts);
  // Presses Update: the question, the unpacking, the flash run and, after a success, the start of
  // the dialogue that waits for the restarted machine.
  void Update();
  // How the last update ended, and the rules that may stop a run under way.
  const UpdateOutcome& LastOutcome() const;
  RunGuard& Guard();
  // The flash tool's progress as the bar shows it (0..100), and whether the bar is shown.
  int Progress() const;
  bool ProgressShown() const;
  // The last flash tool output kept (eight chunks, oldest first).
  const std::array<std::string, 8>& RunOutput() const { return form_.module().RunOutput; }

  // The status log, line by line.
  std::vector<std::string> StatusLines() const;

  // Failures shown so far, and the last one.
  int TroubleCount() const { return form_.TroubleCount(); }
  const Trouble& LastTrouble() const { return form_.LastTrouble(); }

 private:
  MainForm& form_;
};

}  // namespace tiltdesk
