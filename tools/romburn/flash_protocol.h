// The flash transfer as it travels over the console line between the flash tool and the machine.
// Every message is one text line ended by a carriage return; the machine answers each with text
// that ends in its prompt "% ".
//
//   flash begin game=<n> version=<v.vv> part=<game|sound> size=<bytes> blocks=<k> crc=<crc32>
//       -> "flash ready part=<p> blocks=<k>"            or "flash refused: <reason>"
//   blk <seq> <hex data> <crc32 of the data>           (seq 1..k, not echoed)
//       -> "ack <seq>"                                  or "nak <seq> <reason>"
//   flash verify       (size and CRC-32 of the whole image)
//       -> "verify ok part=<p>"                         or "verify failed: <reason>"
//   flash commit       (every verified part becomes the running one at the restart)
//       -> "commit ok: restarting", then the machine goes down and boots
//                                                       or "commit refused: <reason>"
// A block carries kBlockBytes bytes of the image, the last one the rest. CRCs are CRC-32 (the
// reflected 0xEDB88320 polynomial, as in zip) written as eight lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flashwire {

constexpr size_t kBlockBytes = 256;

uint32_t Crc32(const std::string& bytes);
std::string CrcText(uint32_t crc);
std::string Hex(const std::string& bytes);
// False when the text is not an even run of hex digits.
bool Unhex(const std::string& text, std::string* bytes);

// Number of blocks an image of `size` bytes travels in.
unsigned BlockCount(size_t size);

struct Announcement {
  int game = 0;
  std::string version;
  std::string part;
  size_t size = 0;
  unsigned blocks = 0;
  uint32_t crc = 0;
};
std::string BeginCommand(const Announcement& a);
// Reads a "flash begin ..." line; false (with the reason) when a field is missing or malformed.
bool ParseBeginCommand(const std::string& line, Announcement* a, std::string* error);

constexpr char kVerifyCommand[] = "flash verify";
constexpr char kCommitCommand[] = "flash commit";

struct Block {
  unsigned seq = 0;
  std::string data;
  uint32_t crc = 0;  // as sent; the receiver compares it with Crc32(data)
};
std::string BlockLine(unsigned seq, const std::string& data);
bool IsBlockLine(const std::string& line);
bool ParseBlockLine(const std::string& line, Block* block, std::string* error);

// The machine's answers.
std::string ReadyReply(const Announcement& a);
std::string AckReply(unsigned seq);
std::string NakReply(unsigned seq, const std::string& reason);
std::string VerifiedReply(const std::string& part);
std::string CommitReply();
// "<what>: <reason>" for the refusals ("flash refused", "verify failed", "commit refused").
std::string RefusalReply(const std::string& what, const std::string& reason);
constexpr char kBeginRefused[] = "flash refused";
constexpr char kVerifyFailed[] = "verify failed";
constexpr char kCommitRefused[] = "commit refused";

enum class Verdict { kNone, kAccepted, kRefused };
// Looks in a received reply for the machine's verdict on a command: `accepted` is the text of the
// good answer ("flash ready", "verify ok", "commit ok"), `refused` the refusal's lead. A refusal's
// reason is the rest of its line.
Verdict FindVerdict(const std::string& reply, const std::string& accepted,
                    const std::string& refused, std::string* reason);
// The same for a block: "ack <seq>" or "nak <seq> <reason>".
Verdict FindBlockVerdict(const std::string& reply, unsigned seq, std::string* reason);

}  // namespace flashwire
