/*
 * Models the machine's boot-monitor console: Receive cuts incoming bytes into commands, Execute
 * answers each one according to the scenario and the command, and Say turns the reply into timed
 * pieces. Replies are built with "\n" line ends, and WithLineEnds rewrites them into the chosen
 * ones before they go out. The images current_, rom_ and flash_ and flashBootState_ carry the
 * machine's identity and its waiting update between commands. transfer_ and verified_ carry a
 * flash transfer from begin through its blocks and verify to commit. When an answer has
 * bootAfterMs set, up_ is false and every command is ignored until the caller runs Boot.
 */
#include "console.h"

#include <cstdio>

#include "flash_protocol.h"

namespace consolesim {
namespace {

// Every command reply ends with these two characters; Say's split and NextChatter's exclusion of
// '%' both depend on it.
const char kPrompt[] = "% ";
// Identity the prototype and NOVAX scenarios report in place of the options' game and version.
constexpr int kNovaxGame = 50070;
const char kNovaxVersion[] = "0.10";

// Command-line names for the scenarios; ScenarioNames repeats the same names by hand, so the two
// must change together.
struct NamedScenario {
  const char* name;
  Scenario scenario;
};
const NamedScenario kScenarios[] = {
    {"game", Scenario::kGame},
    {"proto", Scenario::kPrototype},
    {"novax-flash", Scenario::kNovaxFlash},
    {"novax-broken", Scenario::kNovaxBroken},
    {"silent", Scenario::kSilent},
    {"trickle", Scenario::kTrickle},
    {"split", Scenario::kSplit},
    {"noise", Scenario::kNoise},
    {"restart", Scenario::kRestart},
};

// Label and value in the console's column layout: values start at column 22.
std::string Field(const std::string& label, const std::string& value) {
  // A label of 21 characters or more gets no padding, so its value follows it directly with no
  // space.
  std::string line = label;
  while (line.size() < 21) line += ' ';
  return line + value + "\n";
}

}  // namespace

// A linear search over kScenarios; on an unknown name *scenario is left untouched.
bool ParseScenario(const std::string& name, Scenario* scenario) {
  for (const NamedScenario& s : kScenarios) {
    if (name == s.name) {
      *scenario = s.scenario;
      return true;
    }
  }
  return false;
}

const char* ScenarioNames() {
  return "game, proto, novax-flash, novax-broken, silent, trickle, split, noise, restart";
}

// The match is exact and case-sensitive; on failure *lineEnd is left untouched.
bool ParseLineEnd(const std::string& name, LineEnd* lineEnd) {
  if (name == "crlf")
    *lineEnd = LineEnd::kCrLf;
  else if (name == "lf")
    *lineEnd = LineEnd::kLf;
  else if (name == "cr")
    *lineEnd = LineEnd::kCr;
  else if (name == "mixed")
    *lineEnd = LineEnd::kMixed;
  else
    return false;
  return true;
}

MachineConsole::MachineConsole(const ConsoleOptions& options)
    : options_(options), random_(options.seed) {
  // Image fields in order are game, version, novaxRom and soundVersion, so the sound version
  // starts out equal to the game version.
  current_ = {options.game, options.version, false, options.version};
  switch (options.scenario) {
    case Scenario::kPrototype:
      current_ = {kNovaxGame, kNovaxVersion, false, kNovaxVersion};
      break;
    case Scenario::kNovaxFlash:
    case Scenario::kNovaxBroken:
      current_ = {kNovaxGame, kNovaxVersion, true, kNovaxVersion};
      // The waiting update is the NOVAX game at options.flashVersion, with flashBootState_ left at
      // 0 so that "romburn enable" can take it.
      flash_ = {kNovaxGame, options.flashVersion, false, options.flashVersion};
      flashHasUpdate_ = true;
      flashBroken_ = options.scenario == Scenario::kNovaxBroken;
      break;
    default:
      break;
  }
  // rom_ starts as a copy of current_, so "bootdata rom" matches "bootdata current" unless it is
  // overridden below.
  rom_ = current_;
  // The ROM overrides apply only to the ordinary-game scenarios; for proto and the NOVAX scenarios
  // they are ignored.
  if (options.scenario == Scenario::kGame || options.scenario == Scenario::kSplit ||
      options.scenario == Scenario::kRestart) {
    if (options.romGame != 0) rom_.game = options.romGame;
    if (!options.romVersion.empty()) rom_.version = rom_.soundVersion = options.romVersion;
  }
}

// Only kRestart starts the machine down; any other scenario gets an empty answer with bootAfterMs
// left at -1.
Answer MachineConsole::PowerOn() {
  Answer answer;
  if (options_.scenario == Scenario::kRestart) {
    up_ = false;
    answer.bootAfterMs = options_.bootDelayMs;
  }
  return answer;
}

Answer MachineConsole::Receive(const std::string& bytes) {
  Answer answer;
  for (char c : bytes) {
    // CR always ends a line, and LF ends one unless it follows a CR directly, so "a\r\nb\n" gives
    // the commands "a" and "b". lastChar_ outlives the call, so a CR LF split across two reads
    // still counts once.
    bool endsLine = c == '\r' || (c == '\n' && lastChar_ != '\r');
    lastChar_ = c;
    if (c == '\n' && !endsLine) continue;
    if (!endsLine) {
      pendingLine_ += c;
      continue;
    }
    std::string command;
    command.swap(pendingLine_);
    // Every command is recorded, even when the machine is down or the scenario is silent.
    commands_.push_back(command);
    Answer part = Execute(command);
    for (Piece& p : part.pieces) answer.pieces.push_back(std::move(p));
    // When several commands ask for a boot, the last request wins.
    if (part.bootAfterMs >= 0) answer.bootAfterMs = part.bootAfterMs;
    if (part.dropLine) {
      // Nothing after the line went away reaches the machine.
      answer.dropLine = true;
      // The bytes left in this read are never processed, and pendingLine_ starts again from empty.
      break;
    }
  }
  return answer;
}

Answer MachineConsole::Execute(const std::string& command) {
  switch (options_.scenario) {
    case Scenario::kSilent:
    case Scenario::kTrickle:
    case Scenario::kNoise:
      return {};
    default:
      break;
  }
  // A machine on its way down or still starting hears nothing.
  if (!up_) return {};
  // Blocks of a flash transfer are answered, never echoed.
  if (flashwire::IsBlockLine(command)) return FlashBlock(command);
  std::string echo = Echo(command);
  // compare returns nonzero on shorter strings, so "flash" alone falls through to the
  // unknown-command reply.
  if (command.compare(0, 6, "flash ") == 0) return Flash(command, echo);
  if (command.empty()) return Say(echo + kPrompt);
  if (command == "bootdata current") return Say(echo + IdentityReply(command, current_) + kPrompt);
  if (command == "bootdata rom") return Say(echo + IdentityReply(command, rom_) + kPrompt);
  if (command == "bootdata flash") return Say(echo + FlashReply(command) + kPrompt);
  if (command == "romburn enable") {
    // Enabling works only from state 0; a second enable finds state 1 and answers "no update to
    // enable".
    bool ready = flashHasUpdate_ && flashBootState_ == 0;
    // With enableIgnored set, the reply still says "update enabled" but the state stays 0.
    if (ready && !options_.enableIgnored) flashBootState_ = 1;
    return Say(echo + WithLineEnds(ready ? "update enabled\n" : "no update to enable\n") + kPrompt);
  }
  if (command == "romburn disable") {
    // Disabling moves state 0 or 1 to 2; a consumed update (3) stays consumed, yet the reply is
    // the same.
    if (flashHasUpdate_ && flashBootState_ <= 1) flashBootState_ = 2;
    return Say(echo + WithLineEnds("update disabled\n") + kPrompt);
  }
  if (command == "reboot") {
    Answer answer = Say(echo + WithLineEnds("rebooting...\n") + kPrompt);
    // The reply is built before the machine goes down, so it still goes out; after this, input is
    // ignored until Boot.
    up_ = false;
    answer.bootAfterMs = options_.rebootDelayMs;
    return answer;
  }
  return Say(echo + WithLineEnds("unknown command: " + command + "\n") + kPrompt);
}

Answer MachineConsole::Flash(const std::string& command, const std::string& echo) {
  auto reply = [&](const std::string& line) {
    return Say(echo + WithLineEnds(line + "\n") + kPrompt);
  };
  std::string error;
  flashwire::Announcement a;
  if (command.compare(0, 12, "flash begin ") == 0) {
    if (!flashwire::ParseBeginCommand(command, &a, &error)) {
      events_.push_back("refused the transfer: " + error);
      return reply(flashwire::RefusalReply(flashwire::kBeginRefused, error));
    }
    // A new begin throws away any unfinished transfer, together with its data and block count.
    transfer_ = Transfer();
    transfer_.active = true;
    transfer_.game = a.game;
    transfer_.version = a.version;
    transfer_.part = a.part;
    transfer_.size = a.size;
    transfer_.blocks = a.blocks;
    transfer_.crc = a.crc;
    events_.push_back("receiving the " + a.part + " image of game " + std::to_string(a.game) +
                      " version " + a.version + ", " + std::to_string(a.blocks) + " blocks");
    return reply(flashwire::ReadyReply(a));
  }
  if (command == flashwire::kVerifyCommand) {
    // next starts at 1, so next - 1 is the number of blocks accepted; the checks run in order and
    // only the first failure is reported.
    if (!transfer_.active)
      error = "no transfer";
    else if (transfer_.next - 1 != transfer_.blocks)
      error = "only " + std::to_string(transfer_.next - 1) + " of " +
              std::to_string(transfer_.blocks) + " blocks came";
    else if (transfer_.data.size() != transfer_.size)
      error = "image is " + std::to_string(transfer_.data.size()) + " bytes, not " +
              std::to_string(transfer_.size);
    else if (flashwire::Crc32(transfer_.data) != transfer_.crc)
      error = "image crc " + flashwire::CrcText(flashwire::Crc32(transfer_.data)) +
              " is not the announced " + flashwire::CrcText(transfer_.crc);
    // The transfer is cleared whether or not the check passed, so a failed image needs a fresh
    // "flash begin".
    Transfer done = transfer_;
    transfer_ = Transfer();
    if (!error.empty()) {
      events_.push_back("image check failed: " + error);
      return reply(flashwire::RefusalReply(flashwire::kVerifyFailed, error));
    }
    // verified_ is keyed by part, so a second image for the same part replaces the first before
    // the commit.
    verified_[done.part] = {done.game, done.version};
    events_.push_back("checked the " + done.part + " image, version " + done.version + ": good");
    return reply(flashwire::VerifiedReply(done.part));
  }
  if (command == flashwire::kCommitCommand) {
    if (transfer_.active || verified_.empty()) {
      error = transfer_.active ? "a transfer is unfinished" : "no checked image";
      events_.push_back("refused the commit: " + error);
      return reply(flashwire::RefusalReply(flashwire::kCommitRefused, error));
    }
    std::string parts;
    // std::map iterates in key order, so the parts are logged alphabetically.
    for (const auto& v : verified_)
      parts += (parts.empty() ? "" : ", ") + v.first + " " + v.second.version;
    committed_ = true;
    Answer answer = reply(flashwire::CommitReply());
    up_ = false;
    // Without bootAfterMs the caller never calls Boot, so the machine stays down.
    if (options_.flashNeverReturn) {
      events_.push_back("committed " + parts + "; going down for good");
    } else {
      events_.push_back("committed " + parts + "; restarting");
      answer.bootAfterMs = options_.rebootDelayMs;
    }
    return answer;
  }
  return reply("unknown command: " + command);
}

Answer MachineConsole::FlashBlock(const std::string& line) {
  auto reply = [&](const std::string& text) { return Say(WithLineEnds(text + "\n") + kPrompt); };
  flashwire::Block block;
  std::string error;
  if (!flashwire::ParseBlockLine(line, &block, &error)) {
    events_.push_back("refused a block: " + error);
    return reply(flashwire::NakReply(block.seq, error));
  }
  const unsigned seq = block.seq;
  if (!transfer_.active) return reply(flashwire::NakReply(seq, "no transfer"));
  // A block sent again because its verdict went missing: acknowledged, not written twice.
  if (seq + 1 == transfer_.next) return reply(flashwire::AckReply(seq));
  if (seq != transfer_.next)
    return reply(flashwire::NakReply(
        seq, "out of sequence, expected block " + std::to_string(transfer_.next)));
  if (flashwire::Crc32(block.data) != block.crc) {
    events_.push_back("block " + std::to_string(seq) + " failed its crc");
    return reply(flashwire::NakReply(seq, "crc mismatch"));
  }
  // Every block but the last must be exactly kBlockBytes long, and the last holds the rest: with
  // blocks 3, block 3 must be size - 2 * kBlockBytes bytes.
  size_t expected = seq < transfer_.blocks
                        ? flashwire::kBlockBytes
                        : transfer_.size - (transfer_.blocks - 1) * flashwire::kBlockBytes;
  if (seq > transfer_.blocks || block.data.size() != expected)
    return reply(flashwire::NakReply(seq, "block does not fit the announced image"));
  // The fault is checked only after the CRC and size checks, so the refused block was otherwise
  // good.
  if (seq == options_.flashRefuseBlock) {
    events_.push_back("refused block " + std::to_string(seq) + " (fault option)");
    return reply(flashwire::NakReply(seq, "flash write error"));
  }
  transfer_.data += block.data;
  ++transfer_.next;
  // blocksTaken_ counts across all transfers and is never reset, so flashDropAfter counts blocks
  // from start-up.
  ++blocksTaken_;
  Answer answer = reply(flashwire::AckReply(seq));
  // The acknowledgement comes once the block is in flash.
  for (Piece& piece : answer.pieces) piece.delayMs += options_.flashBlockMs;
  // The drop happens at most once; the transfer is discarded, so the program must start again with
  // "flash begin".
  if (options_.flashDropAfter > 0 && !lineDropped_ && blocksTaken_ == options_.flashDropAfter) {
    lineDropped_ = true;
    transfer_ = Transfer();
    events_.push_back("the line goes away after " + std::to_string(blocksTaken_) +
                      " blocks (fault option)");
    answer.dropLine = true;
  }
  return answer;
}

Answer MachineConsole::Boot() {
  up_ = true;
  // committed_ makes only the first Boot after a commit apply the checked images; verified_ is
  // cleared whether or not flashKeepOld kept the old ones.
  if (committed_) {
    committed_ = false;
    if (options_.flashKeepOld) {
      events_.push_back("came back with the old images (fault option)");
    } else {
      for (const auto& v : verified_) {
        // The "game" part sets the game and version; any other part name sets the sound version.
        if (v.first == "game") {
          current_.game = v.second.game;
          current_.version = v.second.version;
        } else {
          current_.soundVersion = v.second.version;
        }
      }
      events_.push_back("came back running game " + std::to_string(current_.game) + " version " +
                        current_.version + ", sound " + current_.soundVersion);
    }
    verified_.clear();
  }
  // An enabled update becomes the running game; its flash image is used up.
  if (flashHasUpdate_ && flashBootState_ == 1 && !flashBroken_) {
    current_ = flash_;
    flashBootState_ = 3;
  }
  return Say(WithLineEnds("\n"
                          "Marvolt boot monitor 2.04\n"
                          "memory test ... OK\n"
                          "im_mask[0-3] are: OK\n"
                          "Type('help') for a list of commands\n") +
             kPrompt);
}

void MachineConsole::InstallFlashImage(int game, const std::string& version) {
  // Installing resets the boot state to waiting and clears the broken flag, whatever happened
  // before.
  flash_ = {game, version, false, version};
  flashHasUpdate_ = true;
  flashBroken_ = false;
  flashBootState_ = 0;
}

// Lines that a chatty monitor might print first, so the lines that matter sit deep in the reply.
std::string MachineConsole::Filler(const std::string& command) const {
  std::string text;
  // Whole lines are added until padBytes is reached, so the filler can pass padBytes by up to one
  // line; padBytes 0 gives none.
  for (size_t n = 0; text.size() < options_.padBytes; ++n) {
    char line[80];
    std::snprintf(line, sizeof line, "info: %s segment %06zu .......................\n",
                  command.c_str(), n);
    text += line;
  }
  return text;
}

std::string MachineConsole::Echo(const std::string& command) const {
  return options_.echo ? WithLineEnds(command + "\n") : std::string();
}

std::string MachineConsole::IdentityReply(const std::string& command, const Image& image) const {
  std::string text = Filler(command);
  // Only a NOVAX image prints the boot_image line ahead of the others.
  if (image.novaxRom) text += Field("boot_image:", "NOVAX ROM");
  text += Field("game_id:", std::to_string(image.game));
  text += Field("game_version:", image.version);
  text += Field("game_reloc:", "0x00400000");
  text += Field("game_size:", "0x001c0000");
  text += Field("sound_version:", image.soundVersion);
  return WithLineEnds(text);
}

std::string MachineConsole::FlashReply(const std::string& command) const {
  if (!flashHasUpdate_) return WithLineEnds("flash: no image\n");
  std::string text = Filler(command);
  // The seven status lines; a broken one has one space too few.
  std::string lines[7] = {
      Field("game_id:", std::to_string(flash_.game)),
      Field("magic_cookie:", "\"13Dec96\""),
      Field("boot_state:", std::to_string(flashBootState_)),
      "im_sys0 is:       OK\n",
      "game code is:     OK\n",
      "symbol table is:  OK\n",
      "im_mask[0-3] are: OK\n",
  };
  if (flashBroken_) {
    // Out-of-range values fall back to index 5, the sixth line ("symbol table is:").
    int i = (options_.brokenLine >= 1 && options_.brokenLine <= 7) ? options_.brokenLine - 1 : 5;
    size_t blank = lines[i].find("  ");
    // "im_mask[0-3] are: OK" has no double space, so the space after its colon is the one removed.
    if (blank == std::string::npos) blank = lines[i].find(": ") + 1;
    lines[i].erase(blank, 1);
  }
  // game_version and game_reloc are placed after the first status line, so brokenLine numbers only
  // the seven status lines.
  text += lines[0];
  text += Field("game_version:", flash_.version);
  text += Field("game_reloc:", "0x00400000");
  for (int i = 1; i < 7; ++i) text += lines[i];
  return WithLineEnds(text);
}

std::string MachineConsole::WithLineEnds(const std::string& text) const {
  // Mixed endings cycle per line and restart with each call: three lines come out ending "\r\n",
  // "\n", "\r".
  static const char* const kMixed[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string out;
  int line = 0;
  for (char c : text) {
    if (c != '\n') {
      out += c;
      continue;
    }
    switch (options_.lineEnd) {
      case LineEnd::kCrLf:
        out += "\r\n";
        break;
      case LineEnd::kLf:
        out += "\n";
        break;
      case LineEnd::kCr:
        out += "\r";
        break;
      case LineEnd::kMixed:
        out += kMixed[line % 4];
        break;
    }
    ++line;
  }
  return out;
}

Answer MachineConsole::Say(const std::string& text) const {
  Answer answer;
  // Texts shorter than 3 characters, and every text outside kSplit, go out as one undelayed piece.
  if (options_.scenario != Scenario::kSplit || text.size() < 3) {
    answer.pieces.push_back({0, text});
    return answer;
  }
  // Split mid-reply and again between the prompt's two characters, each pause longer than a
  // poll of the program.
  size_t mid = (text.size() - 1) / 2;
  answer.pieces.push_back({0, text.substr(0, mid)});
  answer.pieces.push_back({options_.splitDelayMs, text.substr(mid, text.size() - 1 - mid)});
  answer.pieces.push_back({options_.splitDelayMs, text.substr(text.size() - 1)});
  return answer;
}

// Zero tells the caller that this scenario sends nothing unasked.
int MachineConsole::chatterIntervalMs() const {
  if (options_.scenario == Scenario::kTrickle) return options_.trickleMs;
  if (options_.scenario == Scenario::kNoise) return options_.noiseMs;
  return 0;
}

std::string MachineConsole::NextChatter() {
  if (options_.scenario == Scenario::kTrickle) {
    static const char kText[] = "loading image, please wait...\r\n";
    // One character per call, cycling through the text; sizeof - 1 leaves out the terminating NUL.
    char c = kText[trickleAt_++ % (sizeof kText - 1)];
    return std::string(1, c);
  }
  if (options_.scenario != Scenario::kNoise) return {};
  // Any byte but the prompt's percent sign, so a burst can never end in a prompt.
  std::uniform_int_distribution<int> byte(1, 255);
  std::string burst;
  // noiseBytes 0 gives an empty burst. random_ is seeded from options.seed, so the same seed
  // repeats the same bursts.
  while (burst.size() < options_.noiseBytes) {
    char c = static_cast<char>(byte(random_));
    if (c != '%') burst += c;
  }
  return burst;
}

}  // namespace consolesim
