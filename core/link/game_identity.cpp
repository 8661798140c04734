#include "link/game_identity.h"

#include "common/format_version.h"
#include "common/number_text.h"

namespace tiltdesk {
namespace {

const char kGameIdLabel[] = "game_id:";
const char kGameVersionLabel[] = "game_version:";
constexpr size_t kGameIdFieldLength = 18;
constexpr size_t kTroubleExcerptLength = 10;

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The game number: the field ends at its line end; what stands before it must be a whole number.
bool ReadNumber(const std::string& reply, int32_t* number) {
  size_t at = reply.find(kGameIdLabel);
  if (at == std::string::npos) return false;
  std::string field = reply.substr(at + sizeof kGameIdLabel - 1, kGameIdFieldLength);
  size_t lineEnd = field.find_first_of("\r\n");
  if (lineEnd != std::string::npos) field.resize(lineEnd);
  long long value = 0;
  if (!ParseWholeNumber(field, &value)) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

// The version: whole part up to the first point after the label, then one or two fraction
// digits (two when the two characters after the point look like digits by their codes).
bool ReadVersion(const std::string& reply, double* version, std::string* trouble) {
  size_t at = reply.find(kGameVersionLabel);
  if (at == std::string::npos) return false;
  size_t start = at + sizeof kGameVersionLabel - 1;
  size_t point = reply.find('.', start);
  if (point == std::string::npos) {
    *trouble =
        "Internal trouble: GAME VERSION <" + reply.substr(start, kTroubleExcerptLength) + ">";
    return false;
  }
  auto code = [&](size_t i) { return static_cast<unsigned char>(reply[i]); };
  bool twoDigits = point + 2 < reply.size() && code(point + 1) <= '9' && code(point + 2) >= '0';
  std::string fraction = reply.substr(point + 1, twoDigits ? 2 : 1);
  if (fraction.size() == 1) fraction += "0";
  std::string whole = TrimBlanks(reply.substr(start, point - start));
  // A whole part longer than any version is no version either.
  if (!AllDigits(whole) || whole.size() > 9 || !AllDigits(fraction) || fraction.size() != 2)
    return false;
  *version = static_cast<double>(std::stol(whole)) + std::stol(fraction) / 100.0;
  return true;
}

}  // namespace

IdentityReading ParseGameIdentity(const std::string& reply) {
  IdentityReading reading;
  reading.hasNumber = ReadNumber(reply, &reading.number);
  reading.hasVersion = ReadVersion(reply, &reading.version, &reading.trouble);
  return reading;
}

void ApplyIdentityReading(const IdentityReading& reading, GameIdentity* target) {
  if (reading.hasNumber) target->Number = reading.number;
  if (reading.hasVersion) target->Version = reading.version;
}

std::string GameNumberCaption(const GameIdentity& game) {
  return "Connected to Game " + std::to_string(game.Number);
}

std::string GameVersionCaption(const GameIdentity& game, char decimalSeparator) {
  return "Version " + FormatVersion(game.Version, "#0.00", decimalSeparator);
}

}  // namespace tiltdesk
