#include "run/tool_output.h"

#include <algorithm>

namespace tiltdesk {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Reads the counter the way the process runner library does: blanks and a sign first, then
// digits; fewer than two characters taken from the column means none (a lone digit is not
// trusted). A number beyond 32 bits reads as the largest one.
bool ParseCounter(const std::string& line, size_t column, uint32_t* value) {
  size_t p = column;
  while (p < line.size() && IsBlank(line[p])) ++p;
  bool negative = false;
  if (p < line.size() && (line[p] == '+' || line[p] == '-')) negative = line[p++] == '-';
  if (p >= line.size() || line[p] < '0' || line[p] > '9') return false;
  uint64_t number = 0;
  for (; p < line.size() && line[p] >= '0' && line[p] <= '9'; ++p) {
    number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(line[p] - '0'),
                                uint64_t{UINT32_MAX} + 1);
  }
  if (p - column < 2) return false;
  if (number > UINT32_MAX) {
    *value = UINT32_MAX;
  } else {
    *value = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  }
  return true;
}

std::string WithoutTrailingBlanks(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (IsBlank(line[end - 1]) || line[end - 1] == '\0')) --end;
  return line.substr(0, end);
}

}  // namespace

void ToolOutput::Take(const std::string& bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      // The second half of a CR LF pair ends nothing more.
      if (!afterCarriageReturn_) EndLine();
      afterCarriageReturn_ = false;
    } else if (c == '\r') {
      EndLine();
      afterCarriageReturn_ = true;
    } else {
      partial_ += c;
      afterCarriageReturn_ = false;
    }
  }
}

void ToolOutput::Finish() {
  if (!partial_.empty()) EndLine();
}

void ToolOutput::EndLine() {
  ReadCounter(partial_);
  std::string line = WithoutTrailingBlanks(partial_);
  partial_.clear();
  if (line.empty()) return;
  lines_.push_back(std::move(line));
  if (lines_.size() > kKeptLines) lines_.pop_front();
}

void ToolOutput::ReadCounter(const std::string& line) {
  uint32_t counter = 0;
  if (line.size() < kCounterColumn + 2 || !ParseCounter(line, kCounterColumn, &counter)) return;
  if (base_ == 0) {
    // A first counter of 0 gives no scale.
    if (counter == 0) return;
    base_ = counter;
  }
  const uint32_t left = std::min(counter, base_);
  percent_ = static_cast<int>(static_cast<uint64_t>(base_ - left) * 100u / base_);
}

std::array<std::string, ToolOutput::kEntries> ToolOutput::Details() const {
  // Filled from the newest line backwards, then laid out oldest first from entry 0.
  std::vector<std::string> entries;
  std::string entry;
  // Few lines take an entry each; only more than the entries are packed together.
  const bool pack = lines_.size() > kEntries;
  for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
    std::string text = line->substr(0, kEntryChars);
    if (!entry.empty() && (!pack || entry.size() + 2 + text.size() > kEntryChars)) {
      entries.push_back(entry);
      entry.clear();
      if (entries.size() == kEntries) break;
    }
    entry = entry.empty() ? text : text + "\r\n" + entry;
  }
  if (!entry.empty() && entries.size() < kEntries) entries.push_back(entry);
  std::array<std::string, kEntries> details;
  std::reverse(entries.begin(), entries.end());
  for (size_t i = 0; i < entries.size(); ++i) details[i] = entries[i];
  return details;
}

std::vector<std::string> ToolOutput::LastLines(size_t count) const {
  const size_t from = lines_.size() > count ? lines_.size() - count : 0;
  return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
}

}  // namespace tiltdesk
