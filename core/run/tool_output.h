// What an outside program writes, taken in piece by piece as it arrives: its lines (the last of
// them kept for the trouble details and the failure messages) and the flash tool's progress
// counter, read from every line rather than from wherever a read happened to start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tiltdesk {

class ToolOutput {
 public:
  // Lines kept for the details; older ones are only in the run log.
  static constexpr size_t kKeptLines = 64;
  // Longest text of one details entry, and the number of entries.
  static constexpr size_t kEntryChars = 255;
  static constexpr size_t kEntries = 8;
  // Column of the flash tool's counter of work still to do; a line shorter than this plus two
  // characters carries none.
  static constexpr size_t kCounterColumn = 68;

  // Takes the next bytes, in the order written. A line ends at a line feed, a carriage return,
  // or the pair of them.
  void Take(const std::string& bytes);
  // The program has ended: a last line without an ending is a line too.
  void Finish();

  // The percentage of the work done by the last counter read: the first counter above 0 is the
  // whole work, a counter of 0 is 100. -1 while no counter has been read.
  int Percent() const { return percent_; }

  // The last lines that fit into the details' entries, oldest first and whole: up to kEntries
  // lines take an entry each; beyond that each entry holds as many lines as fit in kEntryChars
  // (joined by CR LF). A line longer than that keeps its beginning. The last line is always there.
  // Blank lines and trailing blanks are left out.
  std::array<std::string, kEntries> Details() const;
  // The last count lines, oldest first.
  std::vector<std::string> LastLines(size_t count) const;
  // True when the program wrote nothing but blanks.
  bool Empty() const { return lines_.empty(); }

 private:
  void EndLine();
  void ReadCounter(const std::string& line);

  std::string partial_;
  bool afterCarriageReturn_ = false;
  std::deque<std::string> lines_;
  uint32_t base_ = 0;
  int percent_ = -1;
};

}  // namespace tiltdesk
