/*
 * Writes and reads ustar archives held in memory. WriteTar gives each entry one 512-byte header
 * holding the path split between name and prefix, octal number fields with owner and time zero,
 * and a checksum, then the data padded to whole blocks, and ends with two zero blocks. ReadTar
 * walks header by header, checks checksum, magic and size, and stops at the first all-zero block,
 * which must be followed by another and by nothing but zero bytes.
 */
#include "ustar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace mkpackage {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameOffset = 0, kNameSize = 100;
constexpr size_t kModeOffset = 100;
constexpr size_t kUidOffset = 108, kGidOffset = 116;
constexpr size_t kSizeOffset = 124, kSizeSize = 12;
constexpr size_t kMtimeOffset = 136;
constexpr size_t kChecksumOffset = 148, kChecksumSize = 8;
constexpr size_t kTypeOffset = 156;
constexpr size_t kLinkOffset = 157, kLinkSize = 100;
constexpr size_t kMagicOffset = 257;
constexpr size_t kPrefixOffset = 345, kPrefixSize = 155;
constexpr char kMagic[8] = {'u', 's', 't', 'a', 'r', '\0', '0', '0'};
// The largest value of 11 octal digits, all the 12-byte size field holds beside its NUL.
constexpr uint64_t kMaxSize = 077777777777ull;

// Rounds up to whole blocks: 600 gives 1024, 512 stays 512, 0 stays 0.
size_t Padded(uint64_t size) {
  return static_cast<size_t>((size + kBlock - 1) / kBlock * kBlock);
}

void PutOctal(char* field, size_t width, uint64_t value) {
  // width - 1 digits, then NUL.
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
}

// The checksum field counts as eight blanks, so the sum is the same before and after the field is
// filled.
unsigned HeaderChecksum(const char* header) {
  unsigned sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumSize;
    sum += inField ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return sum;
}

// Paths up to 100 bytes go whole into name; longer ones split at the first slash with at most 155
// bytes before it and 1 to 100 after: a 150-byte path with its slash at 60 gives a 60-byte prefix
// and an 89-byte name.
bool SplitPath(const std::string& path, std::string* prefix, std::string* name) {
  if (path.size() <= kNameSize) {
    prefix->clear();
    *name = path;
    return true;
  }
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    size_t rest = path.size() - slash - 1;
    if (slash <= kPrefixSize && rest > 0 && rest <= kNameSize) {
      *prefix = path.substr(0, slash);
      *name = path.substr(slash + 1);
      return true;
    }
  }
  return false;
}

// Accepts leading blanks, at least one octal digit, then only blanks or NULs to the field's end.
bool ParseOctal(std::string_view field, uint64_t* value) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
    // Refuses a digit that would make v * 8 overflow 64 bits.
    if (v > (UINT64_MAX >> 3)) return false;
    v = v * 8 + static_cast<uint64_t>(field[i] - '0');
  }
  if (digits == 0) return false;
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  *value = v;
  return true;
}

// A name field ends at its first NUL; anything but NUL after it marks the name as unclean.
std::string ReadName(std::string_view field, bool* clean) {
  size_t end = field.find('\0');
  if (end == std::string_view::npos) return std::string(field);
  if (field.find_first_not_of('\0', end) != std::string_view::npos) *clean = false;
  return std::string(field.substr(0, end));
}

bool AllZero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

}  // namespace

bool WriteTar(const std::vector<TarEntry>& entries, std::string* archive, std::string* error) {
  archive->clear();
  for (const TarEntry& entry : entries) {
    std::string prefix, name;
    if (!SplitPath(entry.path, &prefix, &name)) {
      *error = "path does not fit a tar header: " + entry.path;
      return false;
    }
    if (entry.data.size() > kMaxSize) {
      *error = "file too large for a tar header: " + entry.path;
      return false;
    }
    char header[kBlock] = {};
    std::memcpy(header + kNameOffset, name.data(), name.size());
    std::memcpy(header + kPrefixOffset, prefix.data(), prefix.size());
    PutOctal(header + kModeOffset, 8, entry.type == '5' ? 0755 : 0644);
    PutOctal(header + kUidOffset, 8, 0);
    PutOctal(header + kGidOffset, 8, 0);
    PutOctal(header + kSizeOffset, kSizeSize, entry.data.size());
    PutOctal(header + kMtimeOffset, 12, 0);
    header[kTypeOffset] = entry.type;
    std::memcpy(header + kLinkOffset, entry.link.data(), std::min(entry.link.size(), kLinkSize));
    std::memcpy(header + kMagicOffset, kMagic, sizeof kMagic);
    // snprintf with 7 puts six octal digits and a NUL at offset 154, and a blank follows; sums
    // stay below 512 * 255 = 130560, which fits six digits.
    std::snprintf(header + kChecksumOffset, 7, "%06o", HeaderChecksum(header));
    header[kChecksumOffset + 7] = ' ';
    archive->append(header, kBlock);
    archive->append(entry.data);
    archive->append(Padded(entry.data.size()) - entry.data.size(), '\0');
  }
  archive->append(2 * kBlock, '\0');
  return true;
}

bool ReadTar(std::string_view archive, std::vector<TarEntry>* entries, std::string* error) {
  entries->clear();
  size_t pos = 0;
  for (;;) {
    // pos never passes archive.size(), so this cannot wrap; running out before a pair of zero
    // blocks is an error.
    if (archive.size() - pos < kBlock) {
      *error = "archive ends inside a header";
      return false;
    }
    std::string_view header = archive.substr(pos, kBlock);
    if (AllZero(header)) {
      if (archive.size() - pos < 2 * kBlock || !AllZero(archive.substr(pos + kBlock, kBlock))) {
        *error = "archive lacks its end marker";
        return false;
      }
      if (!AllZero(archive.substr(pos + 2 * kBlock))) {
        *error = "data after the end of the archive";
        return false;
      }
      return true;
    }
    uint64_t checksum = 0, size = 0;
    if (!ParseOctal(header.substr(kChecksumOffset, kChecksumSize), &checksum) ||
        checksum != HeaderChecksum(header.data())) {
      *error = "bad tar header checksum at offset " + std::to_string(pos);
      return false;
    }
    if (header.substr(kMagicOffset, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
      *error = "not a ustar header at offset " + std::to_string(pos);
      return false;
    }
    if (!ParseOctal(header.substr(kSizeOffset, kSizeSize), &size)) {
      *error = "bad size field at offset " + std::to_string(pos);
      return false;
    }
    pos += kBlock;
    // size is tested first because Padded can wrap for huge values; the padded test keeps the next
    // header inside the archive.
    if (size > archive.size() - pos || Padded(size) > archive.size() - pos) {
      *error = "archive ends inside an entry's data";
      return false;
    }
    TarEntry entry;
    entry.type = header[kTypeOffset];
    std::string name = ReadName(header.substr(kNameOffset, kNameSize), &entry.clean_name);
    // Name and prefix share one flag, so bytes after the NUL in either mark the path.
    std::string prefix = ReadName(header.substr(kPrefixOffset, kPrefixSize), &entry.clean_name);
    entry.path = prefix.empty() ? name : prefix + "/" + name;
    // Bytes after a link's NUL are read but not reported.
    bool cleanLink = true;
    entry.link = ReadName(header.substr(kLinkOffset, kLinkSize), &cleanLink);
    entry.data = std::string(archive.substr(pos, static_cast<size_t>(size)));
    pos += Padded(size);
    entries->push_back(std::move(entry));
  }
}

}  // namespace mkpackage
