/*
 * Checks how ParseGameIdentity pulls the game number and version out of raw console text, how
 * ApplyIdentityReading merges a reading into a GameIdentity, and how the two captions are
 * formatted. A table of replies covers line-end styles, missing labels, bad digits and
 * out-of-range numbers. Separate tests cover a reply over 100 KiB and readings that carry only one
 * field.
 */
#include "link/game_identity.h"

#include <gtest/gtest.h>

namespace tiltdesk {
namespace {

TEST(GameIdentity, ParsesReplies) {
  // Each case gives a label for failure output, the reply text, whether a number and a version are
  // expected with their values, and the exact trouble text, which is empty when the parse raises
  // none.
  struct Case {
    const char* what;
    std::string reply;
    bool hasNumber;
    int32_t number;
    bool hasVersion;
    double version;
    std::string trouble;
  } cases[] = {
      {"console layout", "game_id:             50070\r\ngame_version:        1.10\r\n% ", true,
       50070, true, 1.10, ""},
      {"one fraction digit", "game_id:             50120\r\ngame_version:        1.5\r\n", true,
       50120, true, 1.50, ""},
      {"one digit, then CR only", "game_version:        1.1\rgame_reloc:", false, 0, true, 1.10,
       ""},
      {"two whole digits", "game_version:        12.03\n", false, 0, true, 12.03, ""},
      {"NOVAX ROM version", "game_version:        0.10\n", false, 0, true, 0.1, ""},
      {"only the first game_id counts",
       "game_id:             50120\r\ngame_id:             50070\r\n", true, 50120, false, 0, ""},
      {"LF line ends", "game_id:             50070\ngame_version: 2.00\n", true, 50070, true, 2.0,
       ""},
      {"neither line", "bootdata current\r\nflash: no image\r\n% ", false, 0, false, 0, ""},
      {"game_id not a number", "game_id:             5007x\r\n", false, 0, false, 0, ""},
      {"game_id empty at the end", "game_id:", false, 0, false, 0, ""},
      {"game_id out of range", "game_id:   99999999999\r\n", false, 0, false, 0, ""},
      {"point only on a later line",
       "game_version:        110\r\ngame_reloc:          0x0040.0000\r\n", false, 0, false, 0, ""},
      {"no point at all", "game_version:        110\r\n% ", false, 0, false, 0,
       "Internal trouble: GAME VERSION <        11>"},
      {"label at the very end", "game_version:", false, 0, false, 0,
       "Internal trouble: GAME VERSION <>"},
      {"point at the very end", "game_version:        1.", false, 0, false, 0, ""},
      {"fraction not digits", "game_version:        1.1a\r\n", false, 0, false, 0, ""},
      {"whole part not digits", "game_version:       x1.10\r\n", false, 0, false, 0, ""},
  };
  // Each field is compared only when its flag is expected. A case that expects neither can leave
  // number and version at zero, whatever the parser stores there.
  for (const Case& c : cases) {
    IdentityReading r = ParseGameIdentity(c.reply);
    EXPECT_EQ(r.hasNumber, c.hasNumber) << c.what;
    if (c.hasNumber) {
      EXPECT_EQ(r.number, c.number) << c.what;
    }
    EXPECT_EQ(r.hasVersion, c.hasVersion) << c.what;
    // Exact: 0.10 must be the double nearest to 0.1, which the NOVAX ROM check compares.
    if (c.hasVersion) {
      EXPECT_EQ(r.version, c.version) << c.what;
    }
    // The trouble text is compared in every case. For the no-point case it must match the whole
    // string, including the padding inside the angle brackets.
    EXPECT_EQ(r.trouble, c.trouble) << c.what;
  }
}

// Pads the reply with copies of one status line until it passes 100 KiB, so both labels sit only
// at the very end and must still be found there.
TEST(GameIdentity, FindsLinesDeepInALongReply) {
  std::string reply;
  while (reply.size() < 100 * 1024) reply += "info: segment ........................ OK\r\n";
  reply += "game_id:             50210\r\ngame_version:        3.07\r\n% ";
  IdentityReading r = ParseGameIdentity(reply);
  EXPECT_EQ(r.number, 50210);
  EXPECT_EQ(r.version, 3.07);
}

// A reading that lacks a field leaves that field of the game unchanged. The version-only reply
// keeps number 50120, and the number-only reply then keeps version 2.0.
TEST(GameIdentity, MissingFieldsKeepTheirValues) {
  GameIdentity game{50120, 1.10};
  ApplyIdentityReading(ParseGameIdentity("game_version:        2.00\r\n"), &game);
  EXPECT_EQ(game.Number, 50120);
  EXPECT_EQ(game.Version, 2.0);
  ApplyIdentityReading(ParseGameIdentity("game_id:             50210\r\n"), &game);
  EXPECT_EQ(game.Number, 50210);
  EXPECT_EQ(game.Version, 2.0);
}

TEST(GameIdentity, Captions) {
  EXPECT_EQ(GameNumberCaption({50070, 0.1}), "Connected to Game 50070");
  // Whatever separator is passed, the expected caption uses a point and exactly two fraction
  // digits: 0.1 gives 0.10 and 1.3 gives 1.30.
  EXPECT_EQ(GameVersionCaption({50070, 0.1}, '.'), "Version 0.10");
  EXPECT_EQ(GameVersionCaption({50070, 1.3}, ','), "Version 1.30");
  EXPECT_EQ(GameVersionCaption({50070, 12.03}, '.'), "Version 12.03");
}

}  // namespace
}  // namespace tiltdesk
