/*
 * Drives one flash run through the console's prompt-terminated exchanges on an opened serial port.
 * Run counts all blocks first and wakes the console. Then, for each image, Transfer announces it,
 * SendBlock sends each block with retries, and the verify command checks it; the commit follows
 * the last image. Every command goes through Exchange, which drains stale input, writes the line
 * and reads until the prompt, a deadline or a hang-up. total_ and done_ are shared so that each
 * report line carries the blocks still to write.
 */
#include "flash_session.h"

#include <algorithm>
#include <chrono>

#include "exit_code.h"
#include "flash_protocol.h"

namespace romburn {
namespace {

const char kPrompt[] = "% ";
// Readiness without data, this many times in a row, is a line that hung up.
constexpr int kEmptyReadsForHangup = 3;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool EndsWithPrompt(const std::string& text) {
  // Only the final two characters count, so a "% " earlier in the reply does not end it.
  return text.size() >= 2 && text.compare(text.size() - 2, 2, kPrompt) == 0;
}

// The last non-empty line of a reply before its prompt, to quote an unexpected answer.
std::string LastLine(const std::string& reply) {
  // Example: "ok\r\nbad thing\r\n% " loses its prompt and trailing line ends, and "bad thing" is
  // returned. A reply of only blanks and line ends gives "(nothing)".
  std::string text = EndsWithPrompt(reply) ? reply.substr(0, reply.size() - 2) : reply;
  size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return "(nothing)";
  size_t start = text.find_last_of("\r\n", end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

FlashSession::FlashSession(tiltdesk::SerialPort& port, const Report& report, SessionTiming timing)
    : port_(port), report_(report), timing_(timing) {}

int FlashSession::Run(const std::vector<RomImage>& images) {
  // Blocks are counted over all images before anything is sent. That way the first report line
  // already shows the whole work, and the counter falls to 0 over the run.
  for (const RomImage& image : images) total_ += flashwire::BlockCount(image.body.size());
  int code = Wake();
  if (code != kExitOk) return code;
  Progress("machine answers; blocks to write:", true);
  for (const RomImage& image : images) {
    code = Transfer(image);
    if (code != kExitOk) return code;
  }
  std::string reply;
  // The commit is sent only after every image has passed its own check; any earlier failure has
  // already returned.
  Wait wait = Exchange(flashwire::kCommitCommand, timing_.checkWaitMs, &reply);
  if (wait == Wait::kLineLost) return Fail(kExitLineLost, "line lost during the commit");
  std::string reason;
  // The verdict is looked for even after a timeout, so a verdict that arrived without the trailing
  // prompt still counts.
  switch (flashwire::FindVerdict(reply, "commit ok", flashwire::kCommitRefused, &reason)) {
    case flashwire::Verdict::kAccepted:
      report_.Say("machine accepted the new images and restarts", 0);
      return kExitOk;
    case flashwire::Verdict::kRefused:
      return Fail(kExitCheckFailed, "machine refused the commit: " + reason);
    case flashwire::Verdict::kNone:
      break;
  }
  // No verdict and no prompt within the wait is treated as a lost line rather than as a refusal.
  if (wait == Wait::kTimeout) return Fail(kExitLineLost, "machine stopped answering at the commit");
  return Fail(kExitCheckFailed, "unexpected answer to the commit: " + LastLine(reply));
}

int FlashSession::Wake() {
  for (int attempt = 0; attempt < timing_.wakeTries; ++attempt) {
    std::string reply;
    // An empty line sends only the carriage return, and a prompt in answer is all that is needed.
    // Timeouts use up tries, while a hang-up stops at once.
    Wait wait = Exchange("", timing_.wakeWaitMs, &reply);
    if (wait == Wait::kPrompt) return kExitOk;
    if (wait == Wait::kLineLost) return Fail(kExitLineLost, "line lost while waking the machine");
  }
  return Fail(kExitNotAnswering, "machine not answering (no console prompt)");
}

int FlashSession::Transfer(const RomImage& image) {
  flashwire::Announcement a;
  a.game = image.game;
  a.version = image.version;
  a.part = image.part;
  a.size = image.body.size();
  a.blocks = flashwire::BlockCount(a.size);
  a.crc = flashwire::Crc32(image.body);
  report_.Say("writing the " + image.part + " image, version " + image.version + ", " +
                  std::to_string(a.blocks) + " blocks",
              total_ - done_);

  std::string reply, reason;
  Wait wait = Exchange(flashwire::BeginCommand(a), timing_.commandWaitMs, &reply);
  if (wait == Wait::kLineLost) return Fail(kExitLineLost, "line lost announcing the transfer");
  switch (flashwire::FindVerdict(reply, "flash ready", flashwire::kBeginRefused, &reason)) {
    case flashwire::Verdict::kAccepted:
      break;
    case flashwire::Verdict::kRefused:
      return Fail(kExitRefused, "machine refused the " + image.part + " image: " + reason);
    case flashwire::Verdict::kNone:
      // Silence here means a lost line. Any other answer without the ready text is a refusal,
      // quoted by its last line.
      if (wait == Wait::kTimeout)
        return Fail(kExitLineLost, "machine stopped answering when the transfer was announced");
      return Fail(kExitRefused, "machine did not take the transfer: " + LastLine(reply));
  }

  for (unsigned seq = 1; seq <= a.blocks; ++seq) {
    int code = SendBlock(image, seq, a.blocks);
    if (code != kExitOk) return code;
    ++done_;
    // Forced on the last block of the whole run, so the counter is shown reaching 0 even while
    // progress lines are throttled.
    Progress(image.part + " image block " + std::to_string(seq) + " of " +
                 std::to_string(a.blocks) + "; blocks to do:",
             done_ == total_);
  }

  wait = Exchange(flashwire::kVerifyCommand, timing_.checkWaitMs, &reply);
  if (wait == Wait::kLineLost) return Fail(kExitLineLost, "line lost during the image check");
  switch (flashwire::FindVerdict(reply, "verify ok", flashwire::kVerifyFailed, &reason)) {
    case flashwire::Verdict::kAccepted:
      report_.Say("machine checked the " + image.part + " image: good", total_ - done_);
      return kExitOk;
    case flashwire::Verdict::kRefused:
      return Fail(kExitCheckFailed,
                  "machine's check of the " + image.part + " image failed: " + reason);
    case flashwire::Verdict::kNone:
      break;
  }
  if (wait == Wait::kTimeout)
    return Fail(kExitLineLost, "machine stopped answering during the image check");
  return Fail(kExitCheckFailed, "unexpected answer to the image check: " + LastLine(reply));
}

int FlashSession::SendBlock(const RomImage& image, unsigned seq, unsigned blocks) {
  // Example: block 3 starts at byte 512. The last block's substr is shorter when the size is not a
  // multiple of kBlockBytes.
  size_t offset = (seq - 1) * flashwire::kBlockBytes;
  const std::string line =
      flashwire::BlockLine(seq, image.body.substr(offset, flashwire::kBlockBytes));
  const std::string where = "block " + std::to_string(seq) + " of " + std::to_string(blocks) +
                            " of the " + image.part + " image";
  std::string reason;
  // Counts sends answered with a nak or with some other text; silence is not counted here.
  int refusals = 0;
  bool resentAfterSilence = false;
  for (;;) {
    std::string reply;
    Wait wait = Exchange(line, timing_.blockWaitMs, &reply);
    if (wait == Wait::kLineLost) return Fail(kExitLineLost, "line lost at " + where);
    switch (flashwire::FindBlockVerdict(reply, seq, &reason)) {
      case flashwire::Verdict::kAccepted:
        return kExitOk;
      case flashwire::Verdict::kRefused:
        break;
      case flashwire::Verdict::kNone:
        if (wait == Wait::kTimeout) {
          // The block or its verdict may have been lost on the way: send it once more (the
          // machine acknowledges a repeated block without writing it twice).
          if (resentAfterSilence)
            return Fail(kExitLineLost, "machine stopped answering at " + where);
          resentAfterSilence = true;
          continue;
        }
        reason = "no verdict, answered: " + LastLine(reply);
        break;
    }
    // With blockAttempts 3, a block gets at most three answered-but-refused sends, and the one
    // silent resend comes on top of those. resentAfterSilence is never reset within the block, so
    // a second timeout fails even after refusals in between.
    if (++refusals >= timing_.blockAttempts)
      return Fail(kExitRefused, "machine refused " + where + ": " + reason);
  }
}

FlashSession::Wait FlashSession::Exchange(const std::string& line, int timeoutMs,
                                          std::string* reply) {
  // Whatever came late for an earlier command must not pass for this one's answer.
  port_.ReadAll();
  // The carriage return ends the command for the console. A failed write is treated as a hung-up
  // line.
  if (!port_.Write(line + "\r")) return Wait::kLineLost;
  return ReadReply(timeoutMs, reply);
}

FlashSession::Wait FlashSession::ReadReply(int timeoutMs, std::string* reply) {
  reply->clear();
  // The deadline covers the whole reply, not each read, so data that keeps trickling in still
  // stops at timeoutMs.
  const long long deadline = NowMs() + timeoutMs;
  int emptyReads = 0;
  for (;;) {
    long long left = deadline - NowMs();
    if (left <= 0) return Wait::kTimeout;
    // When nothing becomes readable in the time left, the loop goes round and the deadline check
    // ends it.
    if (!port_.WaitReadable(static_cast<int>(left))) continue;
    std::string data = port_.ReadAll();
    // Readable but with no bytes, three times in a row, is taken as a hang-up. Any data resets the
    // count.
    if (data.empty()) {
      if (++emptyReads >= kEmptyReadsForHangup) return Wait::kLineLost;
      continue;
    }
    emptyReads = 0;
    *reply += data;
    // The prompt is checked on the gathered reply, so a "% " split across two reads is still
    // found.
    if (EndsWithPrompt(*reply)) return Wait::kPrompt;
  }
}

void FlashSession::Progress(const std::string& text, bool force) {
  long long now = NowMs();
  // lastProgressMs_ starts at -1, so the first call always writes. Later calls are dropped when
  // less than progressEveryMs has passed, unless forced.
  if (!force && lastProgressMs_ >= 0 && now - lastProgressMs_ < timing_.progressEveryMs) return;
  lastProgressMs_ = now;
  report_.Say(text, total_ - done_);
}

int FlashSession::Fail(int code, const std::string& reason) {
  // Both lines carry the number of blocks still to write at the point of failure.
  report_.Say("error: " + reason, total_ - done_);
  report_.Say("failed with exit code " + std::to_string(code), total_ - done_);
  return code;
}

}  // namespace romburn
