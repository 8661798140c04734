/*
 * Finds the image files a burn request names in a folder, reads each whole, checks its 64-byte
 * header against the request and hands back the bodies. LoadRomImages drives the work: for each
 * wanted part it looks the file up by case-blind name with FindNoCase, reads it with ReadFile,
 * validates the header with ParseImageHeader, then compares part, game and VersionDigits of the
 * version with what the request holds. Any failure stops the whole load with one message; a
 * missing file is skipped only when both parts were asked for.
 */
#include "rom_image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace romburn {
namespace {

// Compared as sizeof kMagic - 1 bytes, so the trailing space is part of the match and the
// terminating NUL is not.
const char kMagic[] = "MVIMG ";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// kAmbiguous covers two files whose names differ only in case, such as Game.rom and GAME.ROM;
// kNoFolder means the folder could not be opened at all.
enum class Lookup { kFound, kMissing, kAmbiguous, kNoFolder };

// The file in `folder` whose name equals `name` without regard to case.
Lookup FindNoCase(const std::string& folder, const std::string& name, std::string* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator entry(folder, ec);
  if (ec) return Lookup::kNoFolder;
  std::vector<std::string> matches;
  std::string wanted = Lower(name);
  // Advancing with an error code ends the loop on a failed step instead of throwing; matches
  // gathered up to then are still judged.
  for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
    std::string entryName;
    try {
      entryName = entry->path().filename().string();
    } catch (const std::exception&) {
      continue;  // a name the system's code page cannot spell is not one of ours
    }
    if (Lower(entryName) != wanted) continue;
    std::error_code statError;
    // A folder or other non-file with the wanted name is not a match, and a failed status check
    // counts as not a regular file.
    if (fs::is_regular_file(entry->path(), statError)) matches.push_back(folder + "/" + entryName);
  }
  if (matches.empty()) return Lookup::kMissing;
  if (matches.size() > 1) return Lookup::kAmbiguous;
  *path = matches[0];
  return Lookup::kFound;
}

// Binary mode keeps every byte as stored; the eof and fail bits set by reading to the end are
// expected, so only the bad bit or a failed open count as failure.
bool ReadFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool ParseImageHeader(const std::string& header, ImageHeader* parsed, std::string* error) {
  // Content shorter than the header is rejected before anything else, so later indexing below
  // kImageHeaderBytes stays in range.
  if (header.size() < kImageHeaderBytes || header.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    *error = "not an image (no MVIMG header)";
    return false;
  }
  size_t newline = header.find('\n');
  // find scans the whole content, so the position is checked to make sure the line end falls
  // inside the header.
  if (newline == std::string::npos || newline >= kImageHeaderBytes) {
    *error = "image header has no line end";
    return false;
  }
  // Every byte from after the line end up to byte 63 must be NUL.
  for (size_t i = newline + 1; i < kImageHeaderBytes; ++i) {
    if (header[i] != '\0') {
      *error = "image header is not padded with NULs";
      return false;
    }
  }
  std::istringstream words(header.substr(sizeof kMagic - 1, newline - (sizeof kMagic - 1)));
  std::string word, game, version, part;
  while (words >> word) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq),
                value = eq == std::string::npos ? "" : word.substr(eq + 1);
    // A key is taken only while its value is still empty, so a repeated key with a value already
    // set falls through to the error branch.
    if (key == "game" && game.empty()) {
      game = value;
    } else if (key == "version" && version.empty()) {
      version = value;
    } else if (key == "part" && part.empty()) {
      part = value;
    } else {
      *error = "image header has an unexpected field \"" + word + "\"";
      return false;
    }
  }
  // AllDigits runs before stoi, so stoi cannot throw, and at most five digits keep it in range;
  // "00" passes the digit test but is 0 and rejected, so games run 1 to 99999.
  if (!AllDigits(game) || game.size() > 5 || std::stoi(game) == 0) {
    *error = "image header has no valid game number";
    return false;
  }
  size_t dot = version.find('.');
  // One or two digits before the dot and exactly two after: "1.20" has dot 1 and size 4 = dot + 3;
  // "123.45" fails on dot > 2, "1.2" on size.
  if (dot == std::string::npos || dot == 0 || dot > 2 || !AllDigits(version.substr(0, dot)) ||
      version.size() != dot + 3 || !AllDigits(version.substr(dot + 1))) {
    *error = "image header has no valid version (v.vv)";
    return false;
  }
  if (part != "game" && part != "sound") {
    *error = "image header has no valid part (game or sound)";
    return false;
  }
  parsed->game = std::stoi(game);
  parsed->version = version;
  parsed->part = part;
  return true;
}

// Example: "1.20" gives whole "1", padded to "01", plus "20" makes "0120".
std::string VersionDigits(const std::string& version) {
  size_t dot = version.find('.');
  std::string whole = version.substr(0, dot);
  while (whole.size() < 2) whole = "0" + whole;
  return whole + version.substr(dot + 1);
}

bool LoadRomImages(const BurnRequest& request, std::vector<RomImage>* images, std::string* error) {
  std::vector<std::string> parts;
  // kAll adds both parts, kSoundOnly only "sound", kGameOnly only "game".
  if (request.parts != Parts::kSoundOnly) parts.push_back("game");
  if (request.parts != Parts::kGameOnly) parts.push_back("sound");
  // Cleared first, so on a failure the vector may hold the parts loaded before it.
  images->clear();
  for (const std::string& part : parts) {
    std::string name = request.prefix + part + ".rom";
    std::string path;
    switch (FindNoCase(request.folder, name, &path)) {
      case Lookup::kNoFolder:
        *error = "image folder " + request.folder + " not found";
        return false;
      case Lookup::kAmbiguous:
        *error = "more than one file in " + request.folder + " is named " + name;
        return false;
      case Lookup::kMissing:
        // With both parts asked for, a missing one is skipped; a named one must be there.
        if (request.parts == Parts::kAll) continue;
        *error = "image " + name + " not found in " + request.folder;
        return false;
      case Lookup::kFound:
        break;
    }
    std::string content;
    if (!ReadFile(path, &content)) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    ImageHeader header;
    std::string why;
    if (!ParseImageHeader(content, &header, &why)) {
      *error = path + ": " + why;
      return false;
    }
    if (header.part != part) {
      *error = path + ": holds the " + header.part + " part, not the " + part + " part";
      return false;
    }
    if (header.game != request.game || VersionDigits(header.version) != request.versionDigits) {
      *error = path + ": is game " + std::to_string(header.game) + " version " + header.version +
               ", not what the prefix " + request.prefix + " names";
      return false;
    }
    // ParseImageHeader already ensured at least kImageHeaderBytes bytes, so equality here means
    // nothing follows the header.
    if (content.size() == kImageHeaderBytes) {
      *error = path + ": image has no body";
      return false;
    }
    images->push_back({part, path, header.game, header.version, content.substr(kImageHeaderBytes)});
  }
  // Reached empty only with both parts asked for and both missing.
  if (images->empty()) {
    *error = "no image " + request.prefix + "game.rom or " + request.prefix + "sound.rom in " +
             request.folder;
    return false;
  }
  return true;
}

}  // namespace romburn
