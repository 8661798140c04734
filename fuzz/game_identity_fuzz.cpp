// Any console reply through the identity reading and the captions: a field the reply does not
// state leaves the old value, a version read is a plain number of the form whole.hundredths, and
// the caption shows it with a point whatever the decimal separator.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "link/game_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tiltdesk;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const IdentityReading reading = ParseGameIdentity(reply);

  if (reading.hasNumber) FUZZ_CHECK(reply.find("game_id:") != std::string::npos);
  if (reading.hasVersion || !reading.trouble.empty())
    FUZZ_CHECK(reply.find("game_version:") != std::string::npos);
  if (!reading.trouble.empty()) FUZZ_CHECK(!reading.hasVersion);
  if (reading.hasVersion) {
    FUZZ_CHECK(std::isfinite(reading.version) && reading.version >= 0 && reading.version < 1e9);
    double hundredths = reading.version * 100;
    FUZZ_CHECK(std::fabs(hundredths - std::nearbyint(hundredths)) < 1e-3 + hundredths * 1e-12);
  }

  GameIdentity game{4242, 3.25};
  ApplyIdentityReading(reading, &game);
  FUZZ_CHECK(game.Number == (reading.hasNumber ? reading.number : 4242));
  FUZZ_CHECK(game.Version == (reading.hasVersion ? reading.version : 3.25));

  FUZZ_CHECK(GameNumberCaption(game) == "Connected to Game " + std::to_string(game.Number));
  for (char separator : {'.', ','}) {
    std::string caption = GameVersionCaption(game, separator);
    FUZZ_CHECK(caption.compare(0, 8, "Version ") == 0);
    std::string shown = caption.substr(8);
    size_t point = shown.find('.');
    FUZZ_CHECK(point != std::string::npos && point >= 1 && shown.size() == point + 3);
    FUZZ_CHECK(shown.find_first_not_of("0123456789.") == std::string::npos);
    // The caption rounds to hundredths; versions are read with two decimals at most.
    FUZZ_CHECK(std::fabs(std::strtod(shown.c_str(), nullptr) - game.Version) <
               0.006 + game.Version * 1e-12);
  }
  return 0;
}
