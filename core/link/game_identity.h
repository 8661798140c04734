// A game image's identity as the machine's console states it in the "game_id:" and
// "game_version:" lines of a "bootdata" reply, and the captions that show it.
#pragma once

#include <string>

#include "common/main_module.h"

namespace tiltdesk {

// What one reply says. A field the reply does not state, or states as something that is not a
// number, is left out (has... false) so the caller keeps its old value.
struct IdentityReading {
  bool hasNumber = false;
  int32_t number = 0;
  bool hasVersion = false;
  double version = 0.0;
  // Set when "game_version:" is followed by no point at all: the text the technician is shown.
  std::string trouble;
};

IdentityReading ParseGameIdentity(const std::string& reply);

// Overwrites the fields of target that the reading holds.
void ApplyIdentityReading(const IdentityReading& reading, GameIdentity* target);

// "Connected to Game 50070" and "Version 1.10".
std::string GameNumberCaption(const GameIdentity& game);
std::string GameVersionCaption(const GameIdentity& game, char decimalSeparator);

}  // namespace tiltdesk
