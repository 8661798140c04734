/*
 * Writes one run's record to a file named by its local start time, and reopens the file in append
 * mode for each write. Start clears the per-run state, makes the folder, picks a free name and
 * prunes old records. Line and Event write whole lines, while Output and EndOutput frame the
 * program's raw bytes in a block, which any Line closes first. End writes the closing line, after
 * which Line, Output and End do nothing until the next Start.
 */
#include "run/run_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "file_system.h"

namespace tiltdesk {
namespace {

const char kPrefix[] = "run-";
const char kSuffix[] = ".log";

std::tm LocalTime(std::time_t when) {
  std::tm parts{};
  // localtime returns null for a time it cannot convert, and the parts then stay all zero.
  if (const std::tm* local = std::localtime(&when)) parts = *local;
  return parts;
}

std::string Format(std::time_t when, const char* pattern) {
  const std::tm parts = LocalTime(when);
  char text[64];
  // strftime returns 0 when the text does not fit in 64 bytes, which gives an empty string.
  size_t length = std::strftime(text, sizeof text, pattern, &parts);
  return std::string(text, length);
}

bool IsRunFile(const std::string& name) {
  // sizeof on the arrays counts the terminating null, hence the minus one. The name must be longer
  // than prefix plus suffix, so "run-.log" alone is not a run file.
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  return name.size() > prefix + suffix && name.compare(0, prefix, kPrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

}  // namespace

std::string RunLog::FolderFor(const std::string& settingsPath) {
  const size_t cut = settingsPath.find_last_of("/\\");
  // A bare file name gives a relative "logs" folder; "dir/settings.ini" gives "dir/logs".
  if (cut == std::string::npos) return "logs";
  return settingsPath.substr(0, cut + 1) + "logs";
}

std::string RunLog::TimeText(std::time_t when) {
  return Format(when, "%Y-%m-%d %H:%M:%S");
}

bool RunLog::Start(const std::string& folder, std::time_t now) {
  // A run still open gets its ending line before the state below is cleared.
  if (Active()) End(now);
  path_.clear();
  inOutput_ = false;
  outputEndsLine_ = true;
  awaitingMachine_ = false;
  std::error_code ignored;
  // An error making the folder is ignored; the file creation below then fails, and Start returns
  // false.
  std::filesystem::create_directories(std::filesystem::path(folder), ignored);
  const std::string stem = folder + kPathSeparator + kPrefix + Format(now, "%Y%m%d-%H%M%S");
  // Two runs within one second get a sequence letter; names still sort oldest first.
  for (char seq = 0; seq <= 'z'; seq = seq == 0 ? 'a' : static_cast<char>(seq + 1)) {
    const std::string candidate = stem + (seq ? std::string(1, seq) : "") + kSuffix;
    if (std::filesystem::exists(std::filesystem::path(candidate), ignored)) continue;
    std::ofstream created(std::filesystem::path(candidate), std::ios::out | std::ios::binary);
    if (created.is_open()) {
      path_ = candidate;
      active_ = true;
    }
    // Only the first free name is tried; if it cannot be created, no later letter is tried and
    // Start returns false. Once 'z' is taken too, the loop ends with no file.
    break;
  }
  // Pruning happens even when no file was made.
  Prune(folder);
  return Active();
}

void RunLog::Prune(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(std::filesystem::path(folder), error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsRunFile(name) && it->is_regular_file(error)) names.push_back(name);
  }
  if (names.size() <= kKeptRuns) return;
  // Names carry the start time as YYYYMMDD-HHMMSS with an optional letter, and '.' sorts before
  // 'a', so sorting puts the oldest first. With 103 names, entries 0 to 2 are removed.
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i + kKeptRuns < names.size(); ++i) {
    std::filesystem::remove(std::filesystem::path(folder + kPathSeparator + names[i]), error);
  }
}

void RunLog::Write(const std::string& text) {
  std::ofstream file(std::filesystem::path(path_),
                     std::ios::out | std::ios::app | std::ios::binary);
  file << text;
}

void RunLog::Line(const std::string& text) {
  if (!Active()) return;
  EndOutput();
  // Messages break their lines with a carriage return; the file with line feeds.
  std::string lines;
  // A lone CR becomes LF, a CR followed by LF is dropped so the pair yields one LF, and every
  // other byte passes through.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      lines += '\n';
    }
  }
  Write(lines + '\n');
}

void RunLog::Event(std::time_t now, const std::string& text) {
  Line(TimeText(now) + "  " + text);
}

void RunLog::Output(const std::string& bytes) {
  if (!Active() || bytes.empty()) return;
  Write(inOutput_ ? bytes : "----- output -----\n" + bytes);
  inOutput_ = true;
  // Remembering whether the last piece ended with a line feed lets EndOutput add one, so the
  // closing marker always starts its own line.
  outputEndsLine_ = bytes.back() == '\n';
}

void RunLog::EndOutput() {
  if (!Active() || !inOutput_) return;
  inOutput_ = false;
  Write(std::string(outputEndsLine_ ? "" : "\n") + "----- end of output -----\n");
}

void RunLog::End(std::time_t now) {
  if (!Active()) return;
  // Line closes any open output block before this ending line is written.
  Line("Run ended " + TimeText(now));
  active_ = false;
  awaitingMachine_ = false;
}

}  // namespace tiltdesk
