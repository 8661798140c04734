#include "app/ini_file.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

namespace tiltdesk {
namespace {

struct Line {
  std::string text;    // without its line break
  std::string ending;  // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({content.substr(pos), ""});
      break;
    }
    size_t end = nl;
    std::string ending = "\n";
    if (end > pos && content[end - 1] == '\r') {
      --end;
      ending = "\r\n";
    }
    lines.push_back({content.substr(pos, end - pos), ending});
    pos = nl + 1;
  }
  return lines;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "[name]" (blanks allowed around) gives name; anything else is not a section header.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string k = Trim(line.substr(0, eq));
  if (k.empty() || k[0] == ';') return false;
  *key = k;
  *value = Trim(line.substr(eq + 1));
  return true;
}

// Index range [begin, end) of the section's body lines, or begin = -1 when it is missing. The
// first section of that name counts, as with the profile functions.
void FindSection(const std::vector<Line>& lines, const std::string& section, long* header,
                 long* end) {
  *header = -1;
  *end = static_cast<long>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (!SectionName(lines[i].text, &name)) continue;
    if (*header >= 0) {
      *end = static_cast<long>(i);
      return;
    }
    if (EqualsNoCase(name, section)) *header = static_cast<long>(i);
  }
}

bool Lookup(FileSystem& fs, const std::string& path, const std::string& section,
            const std::string& key, std::string* value) {
  std::string content;
  if (!fs.ReadFile(path, &content, nullptr, IniFile::kMaxFileBytes)) return false;
  std::vector<Line> lines = SplitLines(content);
  long header, end;
  FindSection(lines, section, &header, &end);
  if (header < 0) return false;
  for (long i = header + 1; i < end; ++i) {
    std::string k, v;
    if (KeyValue(lines[i].text, &k, &v) && EqualsNoCase(k, key)) {
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      *value = v;
      return true;
    }
  }
  return false;
}

}  // namespace

int IniFile::GetString(const std::string& section, const std::string& key, const std::string& def,
                       int bufferSize, std::string* out) const {
  std::string value;
  if (!Lookup(*fs_, path_, section, key, &value)) value = def;
  // The profile functions stop at the first NUL of the value.
  size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  size_t room = bufferSize > 0 ? static_cast<size_t>(bufferSize - 1) : 0;
  if (value.size() > room) value.resize(room);
  *out = value;
  return static_cast<int>(value.size());
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def) const {
  std::string value;
  if (!Lookup(*fs_, path_, section, key, &value) || value.empty()) return def;
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Accumulated modulo 2^32 like the system's own conversion; a huge value is then just another
  // number that the callers range-check.
  uint32_t n = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    n = n * 10u + static_cast<uint32_t>(value[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int>(static_cast<int32_t>(n));
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  std::string content;
  Error readError;
  bool exists = fs_->ReadFile(path_, &content, &readError, kMaxFileBytes);
  if (!exists && !readError.notFound) return false;
  std::vector<Line> lines = exists ? SplitLines(content) : std::vector<Line>{};
  // New lines follow the file's own line breaks; a new file gets Windows ones.
  std::string eol = "\r\n";
  for (const Line& l : lines) {
    if (!l.ending.empty()) {
      eol = l.ending;
      break;
    }
  }
  std::string entry = key + "=" + value;
  long header, end;
  FindSection(lines, section, &header, &end);
  if (header < 0) {
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = eol;
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({entry, eol});
  } else {
    bool replaced = false;
    for (long i = header + 1; i < end && !replaced; ++i) {
      std::string k, v;
      if (KeyValue(lines[i].text, &k, &v) && EqualsNoCase(k, key)) {
        lines[i].text = k + "=" + value;
        replaced = true;
      }
    }
    if (!replaced) {
      // After the section's last non-blank line, so blank separators stay where they were.
      long at = end;
      while (at > header + 1 && Trim(lines[at - 1].text).empty()) --at;
      if (at > 0 && lines[at - 1].ending.empty()) lines[at - 1].ending = eol;
      lines.insert(lines.begin() + at, {entry, eol});
    }
  }
  std::string out;
  for (const Line& l : lines) out += l.text + l.ending;
  return fs_->WriteFileAtomically(path_, out, nullptr);
}

}  // namespace tiltdesk
