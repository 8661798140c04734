// The settings file written and read back over an in-memory file system. The input is three
// lines (section, key, value) and then the file's content; an input of fewer than three lines is
// a whole file that gets the program's own speed setting. After the write the value reads back
// (less one pair of enclosing quotes), and every line of the file except the key's own is still
// there byte for byte, with at most the section and the key added.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "fuzz_check.h"
#include "virtual_file_system.h"

namespace {

const char kPath[] = "/fz/MRVOLTUM.INI";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool Trimmed(const std::string& s) {
  return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()));
}

bool OnOneLine(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// What a profile file can hold and give back unchanged: one line each, no blanks around, a
// section without its closing bracket, a key that is neither a comment, a section header nor
// holds the separator.
bool Representable(const std::string& section, const std::string& key, const std::string& value) {
  if (!OnOneLine(section) || !Trimmed(section) || section.find(']') != std::string::npos)
    return false;
  if (key.empty() || !OnOneLine(key) || !Trimmed(key) || key.find('=') != std::string::npos ||
      key[0] == ';' || key[0] == '[')
    return false;
  return OnOneLine(value) && Trimmed(value);
}

// Lines with their own line break, as stored.
std::vector<std::string> RawLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    size_t end = nl == std::string::npos ? content.size() : nl + 1;
    lines.push_back(content.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// A kept line is the same bytes; the file's last line may have gained a line break.
bool Kept(const std::string& before, const std::string& after, bool lastWithoutBreak) {
  if (before == after) return true;
  if (!lastWithoutBreak || after.compare(0, before.size(), before) != 0) return false;
  std::string added = after.substr(before.size());
  return added == "\n" || added == "\r\n";
}

std::string WithoutBreak(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The key of a "key = value" line, blanks around it removed.
std::string LineKey(const std::string& line) {
  std::string text = WithoutBreak(line);
  size_t eq = text.find('=');
  if (eq == std::string::npos) return "";
  size_t b = 0, e = eq;
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

void CheckLinesKept(const std::string& before, const std::string& after, const std::string& section,
                    const std::string& key, const std::string& value) {
  const std::vector<std::string> o = RawLines(before), n = RawLines(after);
  const bool lastOpen = !before.empty() && before.back() != '\n';
  auto kept = [&](size_t i, size_t j) { return Kept(o[i], n[j], lastOpen && i + 1 == o.size()); };
  size_t prefix = 0;
  while (prefix < o.size() && prefix < n.size() && kept(prefix, prefix)) ++prefix;
  size_t suffix = 0;
  while (suffix < o.size() - prefix && suffix < n.size() - prefix &&
         kept(o.size() - 1 - suffix, n.size() - 1 - suffix))
    ++suffix;
  const size_t removed = o.size() - prefix - suffix, added = n.size() - prefix - suffix;
  // Either the key's line was replaced, or the key (and perhaps its section) was added.
  FUZZ_CHECK((removed == 0 && added <= 2) || (removed == 1 && added == 1));
  if (removed == 1) FUZZ_CHECK(Upper(LineKey(o[prefix])) == Upper(key));
  for (size_t j = prefix; j < prefix + added; ++j) {
    std::string line = WithoutBreak(n[j]);
    bool header = line == "[" + section + "]";
    bool entry =
        line == key + "=" + value || (removed == 1 && line == LineKey(o[prefix]) + "=" + value);
    FUZZ_CHECK(header || entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tiltdesk;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string section = "MRVOLTUM", key = "COMSPEED", value = "57600", content = input;
  bool exists = true;
  size_t first = input.find('\n');
  size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
  size_t third = second == std::string::npos ? second : input.find('\n', second + 1);
  if (third != std::string::npos) {
    section = input.substr(0, first);
    key = input.substr(first + 1, second - first - 1);
    value = input.substr(second + 1, third - second - 1);
    content = input.substr(third + 1);
    exists = !content.empty();
  }

  VirtualFileSystem fs;
  if (exists) fs.Write(kPath, content);
  IniFile ini(fs, kPath);

  std::string read;
  int small = static_cast<int>(size % 7);
  int count = ini.GetString(section, key, "default", small, &read);
  FUZZ_CHECK(count == static_cast<int>(read.size()) && count <= (small > 0 ? small - 1 : 0));
  ini.GetInt(section, key, -1);

  FUZZ_CHECK(ini.WriteString(section, key, value));
  const std::string after = fs.Read(kPath);
  if (!Representable(section, key, value)) return 0;

  std::string expected = value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    expected = value.substr(1, value.size() - 2);
  count = ini.GetString(section, key, "default", 1 << 20, &read);
  FUZZ_CHECK(read == expected && count == static_cast<int>(expected.size()));

  CheckLinesKept(exists ? content : "", after, section, key, value);
  return 0;
}
