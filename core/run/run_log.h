// The record of one update run, one file per run in a "logs" folder beside the settings file:
// what was asked, every program's command line with its start and end, its whole output and exit
// code, the machine's game and version before (and after, once the restarted machine is known),
// and how the run ended. Only the newest kKeptRuns files are kept. A log that cannot be written
// never stops an update: its operations then do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace tiltdesk {

class RunLog {
 public:
  static constexpr size_t kKeptRuns = 100;

  // The logs folder for a settings file path: its folder, then "logs".
  static std::string FolderFor(const std::string& settingsPath);

  // Ends any run still open, then creates a new file in folder (made when missing) named by the
  // local time now, and removes the oldest run files beyond kKeptRuns. False when no file could
  // be made.
  bool Start(const std::string& folder, std::time_t now);
  bool Active() const { return active_; }
  // The file of the current or last run; empty when none was made.
  const std::string& Path() const { return path_; }

  // A line of its own, as given.
  void Line(const std::string& text);
  // A line headed by the time now.
  void Event(std::time_t now, const std::string& text);
  // A program's output as it arrives, byte for byte. The first piece opens an output block and
  // EndOutput closes it, so the record shows where the program's own words start and stop.
  void Output(const std::string& bytes);
  void EndOutput();

  // Set when the run handed over to the wait for the restarted machine: the machine's identity
  // after the update is still to come.
  void AwaitMachine(bool awaiting) { awaitingMachine_ = awaiting; }
  bool AwaitingMachine() const { return Active() && awaitingMachine_; }

  void End(std::time_t now);

  // Local time as "YYYY-MM-DD HH:MM:SS".
  static std::string TimeText(std::time_t when);

 private:
  void Prune(const std::string& folder);
  // Appends to the file, which is open only for that moment: programs started during the run
  // never inherit it.
  void Write(const std::string& text);

  bool active_ = false;
  std::string path_;
  bool inOutput_ = false;
  bool outputEndsLine_ = true;
  bool awaitingMachine_ = false;
};

}  // namespace tiltdesk
