/*
 * Builds and reads the text lines of the flash transfer for both sides of the console line. The
 * tool formats the begin command and the block lines, then searches the machine's replies for a
 * verdict; the parse functions and the reply builders serve the receiving side. Hex, Unhex and
 * CrcText turn bytes and checksums into the hex text that every line uses. Crc32 gives the
 * checksum that both the announcement and each block carry.
 */
#include "flash_protocol.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace flashwire {
namespace {

const char kBlockLead[] = "blk ";

// Accepts only an unsigned number that fills the whole text. A sign or a leading blank is refused
// up front, because strtoull would otherwise skip the blank or wrap a minus sign. errno catches
// values beyond unsigned long long. Empty text, as from a field that was never given, fails.
bool ParseUnsigned(const std::string& text, int base, unsigned long long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

bool ParseCrc(const std::string& text, uint32_t* crc) {
  unsigned long long v = 0;
  // Exactly eight digits are required, so "1a2b" is refused although its value would fit.
  if (text.size() != 8 || !ParseUnsigned(text, 16, &v)) return false;
  *crc = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// The rest of the line from `from`, without its line end.
std::string RestOfLine(const std::string& text, size_t from) {
  size_t end = text.find_first_of("\r\n", from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

uint32_t Crc32(const std::string& bytes) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Builds the 256-entry lookup table once, on the first call: one entry per byte value, each
      // made by eight shift-and-xor steps with the reflected polynomial.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  // Starts from all ones and inverts at the end, the usual CRC-32 framing. Each byte indexes the
  // table together with the low byte of the running value.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string CrcText(uint32_t crc) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Fills from the last digit backward, four bits at a time, so 0x1a2b gives "00001a2b" with its
  // leading zeros kept.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<size_t>(i)] = kDigits[crc & 0xF];
  return text;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

bool Unhex(const std::string& text, std::string* bytes) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // An odd length cannot make whole bytes. Upper- and lower-case digits are both read. Empty text
  // gives true with no bytes, so callers that need data check for that themselves. On failure,
  // bytes is left as it was.
  if (text.size() % 2 != 0) return false;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  *bytes = std::move(out);
  return true;
}

unsigned BlockCount(size_t size) {
  // Rounds up: 600 bytes give (600 + 255) / 256 = 3 blocks, 512 give 2, and 0 gives 0.
  return static_cast<unsigned>((size + kBlockBytes - 1) / kBlockBytes);
}

std::string BeginCommand(const Announcement& a) {
  return "flash begin game=" + std::to_string(a.game) + " version=" + a.version +
         " part=" + a.part + " size=" + std::to_string(a.size) +
         " blocks=" + std::to_string(a.blocks) + " crc=" + CrcText(a.crc);
}

bool ParseBeginCommand(const std::string& line, Announcement* a, std::string* error) {
  std::vector<std::string> words = Words(line);
  if (words.size() < 2 || words[0] != "flash" || words[1] != "begin") {
    *error = "not a flash begin command";
    return false;
  }
  // One slot per field, in kNames order. A field that is not given stays empty and then fails its
  // own check below. A field given twice keeps the later value.
  std::string fields[6];
  static const char* const kNames[6] = {"game", "version", "part", "size", "blocks", "crc"};
  for (size_t i = 2; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    bool known = false;
    for (int f = 0; f < 6 && eq != std::string::npos; ++f) {
      // The name must end exactly at the '=', so "gamex=1" and "gam=1" match no field and are
      // reported as unknown.
      if (words[i].compare(0, eq, kNames[f]) == 0 && eq == std::string(kNames[f]).size()) {
        fields[f] = words[i].substr(eq + 1);
        known = true;
      }
    }
    if (!known) {
      *error = "unknown field \"" + words[i] + "\"";
      return false;
    }
  }
  unsigned long long game = 0, size = 0, blocks = 0;
  if (!ParseUnsigned(fields[0], 10, &game) || game == 0 || game > 99999) {
    *error = "bad game number";
    return false;
  }
  if (fields[1].empty()) {
    *error = "no version";
    return false;
  }
  if (fields[2] != "game" && fields[2] != "sound") {
    *error = "bad part \"" + fields[2] + "\"";
    return false;
  }
  // The block count must be exactly what BlockCount gives for the size; for example, size=600
  // needs blocks=3.
  if (!ParseUnsigned(fields[3], 10, &size) || size == 0 || !ParseUnsigned(fields[4], 10, &blocks) ||
      blocks != BlockCount(size)) {
    *error = "size and block count do not agree";
    return false;
  }
  if (!ParseCrc(fields[5], &a->crc)) {
    *error = "bad image crc";
    return false;
  }
  a->game = static_cast<int>(game);
  a->version = fields[1];
  a->part = fields[2];
  a->size = static_cast<size_t>(size);
  a->blocks = static_cast<unsigned>(blocks);
  return true;
}

std::string BlockLine(unsigned seq, const std::string& data) {
  return kBlockLead + std::to_string(seq) + " " + Hex(data) + " " + CrcText(Crc32(data));
}

bool IsBlockLine(const std::string& line) {
  // Looks only at the first four characters, which is enough to tell block lines from commands.
  return line.compare(0, sizeof kBlockLead - 1, kBlockLead) == 0;
}

bool ParseBlockLine(const std::string& line, Block* block, std::string* error) {
  std::vector<std::string> words = Words(line);
  unsigned long long seq = 0;
  // Exactly four words are required. Sequence numbers start at 1 and must fit in unsigned 32 bits.
  if (words.size() != 4 || words[0] != "blk" || !ParseUnsigned(words[1], 10, &seq) || seq == 0 ||
      seq > 0xFFFFFFFFull) {
    *error = "malformed block line";
    return false;
  }
  block->seq = static_cast<unsigned>(seq);
  // The data must be whole hex bytes, between 1 and kBlockBytes of them. The CRC is only read
  // here; it is not compared with the data.
  if (!Unhex(words[2], &block->data) || block->data.empty() || block->data.size() > kBlockBytes) {
    *error = "malformed block data";
    return false;
  }
  if (!ParseCrc(words[3], &block->crc)) {
    *error = "malformed block crc";
    return false;
  }
  return true;
}

std::string ReadyReply(const Announcement& a) {
  return "flash ready part=" + a.part + " blocks=" + std::to_string(a.blocks);
}

std::string AckReply(unsigned seq) {
  return "ack " + std::to_string(seq);
}

std::string NakReply(unsigned seq, const std::string& reason) {
  return "nak " + std::to_string(seq) + " " + reason;
}

std::string VerifiedReply(const std::string& part) {
  return "verify ok part=" + part;
}

std::string CommitReply() {
  return "commit ok: restarting";
}

std::string RefusalReply(const std::string& what, const std::string& reason) {
  return what + ": " + reason;
}

Verdict FindVerdict(const std::string& reply, const std::string& accepted,
                    const std::string& refused, std::string* reason) {
  // The refusal is looked for first, so a reply holding both texts counts as refused. The reason
  // starts after "<refused>: " and runs to the end of that line.
  size_t at = reply.find(refused + ": ");
  if (at != std::string::npos) {
    *reason = RestOfLine(reply, at + refused.size() + 2);
    return Verdict::kRefused;
  }
  // The accepted text is found anywhere in the reply, not only at a line start.
  return reply.find(accepted) != std::string::npos ? Verdict::kAccepted : Verdict::kNone;
}

Verdict FindBlockVerdict(const std::string& reply, unsigned seq, std::string* reason) {
  const std::string number = std::to_string(seq);
  // A verdict counts only for this block: it starts a line and its number ends a word.
  auto find = [&](const std::string& lead, size_t* after) {
    std::string key = lead + number;
    // Example: for block 1, the reply "ack 12\r\n" has "ack 1" at offset 0. The next character is
    // '2', so that match is skipped and the search goes on past it.
    for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1)) {
      size_t end = at + key.size();
      bool lineStart = at == 0 || reply[at - 1] == '\r' || reply[at - 1] == '\n';
      if (!lineStart) continue;
      if (end == reply.size() || reply[end] == ' ' || reply[end] == '\r' || reply[end] == '\n') {
        *after = end;
        return true;
      }
    }
    return false;
  };
  size_t end = 0;
  // A nak for this block wins over an ack. Its reason begins after the single blank that follows
  // the number, and is empty when the line ends there.
  if (find("nak ", &end)) {
    *reason = RestOfLine(reply, end < reply.size() && reply[end] == ' ' ? end + 1 : end);
    return Verdict::kRefused;
  }
  return find("ack ", &end) ? Verdict::kAccepted : Verdict::kNone;
}

}  // namespace flashwire
