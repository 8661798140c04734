// Command lines split into words by the C runtime's start-up rules. A raw line must stay inside
// the storage the contract names; words quoted the usual way for that runtime must come back
// as they went in.
//
// Input: a first byte, then text. An even first byte splits the text as a command line; an odd
// one takes the text's lines as the words after a program name, quotes them and splits the
// result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "spawnkit/spawnkit-core.h"

namespace {

// Quotes a word so the runtime's rules give it back: backslashes double only before a quote.
std::string Quote(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, '\\');
  return out + "\"";
}

std::vector<std::string> Split(const std::string& line) {
  // Separate allocations of exactly the promised sizes.
  std::unique_ptr<char[]> storage(new char[line.size() + 1]);
  const size_t slots = line.size() / 2 + 2;
  std::unique_ptr<char*[]> words(new char*[slots]);
  size_t count = sk_split_words(line.c_str(), storage.get(), words.get());
  FUZZ_CHECK(count < slots && words[count] == nullptr);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    FUZZ_CHECK(words[i] >= storage.get() && words[i] < storage.get() + line.size() + 1);
    out.emplace_back(words[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  if (data[0] % 2 == 0) {
    Split(text);
    return 0;
  }
  std::vector<std::string> words{"prog"};
  std::string line = "prog";
  size_t pos = 0;
  while (pos <= text.size() && !text.empty()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    words.push_back(text.substr(pos, nl - pos));
    line += " " + Quote(words.back());
    pos = nl + 1;
  }
  FUZZ_CHECK(Split(line) == words);
  return 0;
}
