// The flash transfer's wire format, and the console model's side of it fed line by line: the
// refusals a well-behaved flash tool never provokes.
#include "flash_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "console.h"

namespace {

using flashwire::Verdict;

TEST(FlashWire, CrcAndBlockLinesSurviveTheTripAndBadOnesAreRefused) {
  // The CRC-32 check value.
  EXPECT_EQ(flashwire::Crc32("123456789"), 0xCBF43926u);
  // The CRC is written as eight lower-case hex digits, padded with zeros.
  EXPECT_EQ(flashwire::CrcText(0x0000ABCDu), "0000abcd");

  std::string data;
  // All 256 byte values, NUL and line ends included, so the block line has to carry any byte.
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  flashwire::Block block;
  std::string error;
  ASSERT_TRUE(flashwire::ParseBlockLine(flashwire::BlockLine(7, data), &block, &error)) << error;
  EXPECT_EQ(block.seq, 7u);
  EXPECT_EQ(block.data, data);
  // The CRC field of a block is the CRC-32 of that block's data.
  EXPECT_EQ(block.crc, flashwire::Crc32(data));

  const char* const bad[] = {
      "blk 0 00 d202ef8d",        // blocks count from 1
      "blk 1 0 d202ef8d",         // half a byte
      "blk 1 zz d202ef8d",        // not hex
      "blk 1 00 d202ef8",         // short crc
      "blk 1 00",                 // no crc
      "blk -1 00 d202ef8d",       // signed number
      "blk 1 00 d202ef8d extra",  // trailing word
  };
  for (const char* line : bad)
    EXPECT_FALSE(flashwire::ParseBlockLine(line, &block, &error)) << line;
  // Data of 257 bytes, one more than the round trip above, is refused.
  EXPECT_FALSE(flashwire::ParseBlockLine(flashwire::BlockLine(1, data + "x"), &block, &error));
}

TEST(FlashWire, AnnouncementsMustAgreeWithThemselves) {
  // The fields are game, version, part, size, blocks and CRC; 1000 bytes take 4 blocks of 256,
  // since 3 × 256 = 768 falls short.
  flashwire::Announcement a{50120, "1.20", "sound", 1000, 4, 0x1234abcdu};
  flashwire::Announcement back;
  std::string error;
  ASSERT_TRUE(flashwire::ParseBeginCommand(flashwire::BeginCommand(a), &back, &error)) << error;
  EXPECT_EQ(back.game, 50120);
  EXPECT_EQ(back.version, "1.20");
  EXPECT_EQ(back.part, "sound");
  EXPECT_EQ(back.size, 1000u);
  EXPECT_EQ(back.blocks, 4u);
  EXPECT_EQ(back.crc, 0x1234abcdu);
  // Each line breaks one rule: a block count that does not fit the size, an unknown part, a size
  // of zero, a missing version, and an extra key.
  const char* const bad[] = {
      "flash begin game=50120 version=1.20 part=sound size=1000 blocks=5 crc=1234abcd",
      "flash begin game=50120 version=1.20 part=rom size=1000 blocks=4 crc=1234abcd",
      "flash begin game=50120 version=1.20 part=game size=0 blocks=0 crc=1234abcd",
      "flash begin game=50120 part=game size=10 blocks=1 crc=1234abcd",
      "flash begin game=50120 version=1.20 part=game size=10 blocks=1 crc=1234abcd color=red",
  };
  for (const char* line : bad)
    EXPECT_FALSE(flashwire::ParseBeginCommand(line, &back, &error)) << line;
}

TEST(FlashWire, VerdictsCountOnlyForTheirOwnBlockAndCommand) {
  std::string reason;
  // Block 1 does not match "ack 12" even though 12 begins with 1, so the number is compared whole.
  EXPECT_EQ(flashwire::FindBlockVerdict("ack 12\r\n% ", 1, &reason), Verdict::kNone);
  EXPECT_EQ(flashwire::FindBlockVerdict("ack 12\r\n% ", 12, &reason), Verdict::kAccepted);
  // "ack 3" inside the echoed "back 3" is no verdict, so a bare substring search would not meet
  // this test.
  EXPECT_EQ(flashwire::FindBlockVerdict("unknown command: back 3\r\n% ", 3, &reason),
            Verdict::kNone);
  EXPECT_EQ(flashwire::FindBlockVerdict("\nnak 3 crc mismatch\r\n% ", 3, &reason),
            Verdict::kRefused);
  EXPECT_EQ(reason, "crc mismatch");
  // The echoed command is no answer; the refusal's reason ends at its line end.
  EXPECT_EQ(
      flashwire::FindVerdict("flash verify\r\n% ", "verify ok", flashwire::kVerifyFailed, &reason),
      Verdict::kNone);
  EXPECT_EQ(flashwire::FindVerdict("flash verify\r\nverify failed: bad crc\r\n% ", "verify ok",
                                   flashwire::kVerifyFailed, &reason),
            Verdict::kRefused);
  EXPECT_EQ(reason, "bad crc");
}

// The console model taking a transfer line by line.
struct Machine {
  Machine() : console(Options()) {}
  // With echo off and LF line ends, replies are compared exactly as text followed by "\n% ", with
  // no echoed command in front.
  static consolesim::ConsoleOptions Options() {
    consolesim::ConsoleOptions o;
    o.echo = false;
    o.lineEnd = consolesim::LineEnd::kLf;
    return o;
  }
  std::string Send(const std::string& line) {
    // Each line goes in with a carriage return, as a terminal sends it; the answer's pieces are
    // joined, and the boot delay of the last answer is kept.
    consolesim::Answer answer = console.Receive(line + "\r");
    std::string text;
    for (const consolesim::Piece& p : answer.pieces) text += p.text;
    bootAfterMs = answer.bootAfterMs;
    return text;
  }
  std::string Begin(const std::string& image) {
    // The size, block count and CRC are all taken from `image`, so the announcement agrees with
    // itself and `ParseBeginCommand` accepts it.
    flashwire::Announcement a{50120,
                              "1.20",
                              "game",
                              image.size(),
                              flashwire::BlockCount(image.size()),
                              flashwire::Crc32(image)};
    return Send(flashwire::BeginCommand(a));
  }
  consolesim::MachineConsole console;
  // Stays -1 until a received answer sets it.
  int bootAfterMs = -1;
};

TEST(ConsoleFlash, RefusesCorruptOutOfOrderAndIncompleteTransfers) {
  const std::string image(600, 'a');  // three blocks: 256, 256, 88
  const std::string first = image.substr(0, 256), second = image.substr(256, 256),
                    last = image.substr(512);
  std::string corrupt = flashwire::BlockLine(1, first);
  // Swapping '0' and '1' at offset 10, past the six characters of "blk 1 ", changes one data digit
  // but keeps the line valid hex, so the refusal is about the CRC and not the format.
  corrupt[10] = corrupt[10] == '0' ? '1' : '0';

  Machine m;
  // Before any announcement, a block is refused and there is nothing to commit.
  EXPECT_EQ(m.Send(flashwire::BlockLine(1, first)), "nak 1 no transfer\n% ");
  EXPECT_EQ(m.Send(flashwire::kCommitCommand), "commit refused: no checked image\n% ");
  EXPECT_EQ(m.Begin(image), "flash ready part=game blocks=3\n% ");
  EXPECT_EQ(m.Send(corrupt), "nak 1 crc mismatch\n% ");
  // The corrupt block did not advance the transfer, so block 1 is still the one expected.
  EXPECT_EQ(m.Send(flashwire::BlockLine(2, second)), "nak 2 out of sequence, expected block 1\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(1, first)), "ack 1\n% ");
  // A block sent again is acknowledged again, not written twice.
  EXPECT_EQ(m.Send(flashwire::BlockLine(1, first)), "ack 1\n% ");
  // The 88-byte tail cannot stand at position 2, so a block's length must match where it sits in
  // the image.
  EXPECT_EQ(m.Send(flashwire::BlockLine(2, last)),
            "nak 2 block does not fit the announced image\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(2, second)), "ack 2\n% ");
  // Verify counts the blocks that came against the announced three.
  EXPECT_EQ(m.Send(flashwire::kVerifyCommand), "verify failed: only 2 of 3 blocks came\n% ");

  // Blocks that fit but are not the announced image fail the whole check.
  EXPECT_EQ(m.Begin(image), "flash ready part=game blocks=3\n% ");
  std::string other(256, 'b');
  // A block of the right length is acknowledged, since only its own CRC is checked here; the
  // mismatch with the image shows up at verify.
  EXPECT_EQ(m.Send(flashwire::BlockLine(1, other)), "ack 1\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(2, second)), "ack 2\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(3, last)), "ack 3\n% ");
  std::string verdict = m.Send(flashwire::kVerifyCommand);
  // Only the prefix is checked, since a CRC value follows it.
  EXPECT_EQ(verdict.rfind("verify failed: image crc ", 0), 0u) << verdict;
  EXPECT_EQ(m.Send(flashwire::kCommitCommand), "commit refused: no checked image\n% ");
  // A failed check neither commits nor takes the machine down.
  EXPECT_TRUE(m.console.up());

  // Done right, the commit takes the machine down until it boots with the new game.
  EXPECT_EQ(m.Begin(image), "flash ready part=game blocks=3\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(1, first)), "ack 1\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(2, second)), "ack 2\n% ");
  EXPECT_EQ(m.Send(flashwire::BlockLine(3, last)), "ack 3\n% ");
  EXPECT_EQ(m.Send(flashwire::kVerifyCommand), "verify ok part=game\n% ");
  EXPECT_EQ(m.Send(flashwire::kCommitCommand), "commit ok: restarting\n% ");
  EXPECT_FALSE(m.console.up());
  EXPECT_GE(m.bootAfterMs, 0);
  // While the machine is down, input gets no answer at all.
  EXPECT_EQ(m.Send(""), "");
  // The boot is done by hand here, standing in for the reported `bootAfterMs` delay.
  m.console.Boot();
  std::string identity = m.Send("bootdata current");
  EXPECT_NE(identity.find("game_version:        1.20\n"), std::string::npos) << identity;
  std::string rom = m.Send("bootdata rom");
  // After the commit, "bootdata current" reports the flashed 1.20 while "bootdata rom" still
  // reports 1.10.
  EXPECT_NE(rom.find("game_version:        1.10\n"), std::string::npos) << rom;
}

}  // namespace
