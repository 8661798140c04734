// Builds an update package: the unpacker program with the ROM images of one game version appended,
// under the 42-character package name. Prints the full path of the package it wrote.
// Exit codes: 0 written, 1 bad command line or values, 2 a file could not be read or written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manifest.h"
#include "package_file.h"
#include "package_name.h"
#include "rom_image.h"

namespace {

// Printed to stdout for --help and to stderr after every usage error.
constexpr char kUsage[] =
    "usage: mkpackage --game NNNNN --version V.VV --date MMDDYYYY --parts P|S|B --program D\n"
    "                 [--serial XXXX] [--game-size BYTES] [--sound-size BYTES]\n"
    "                 --stub PATH --out DIR\n"
    "  --parts      P game image only, S sound image only, B both\n"
    "  --program    lowest program version (0-9) that installs the package\n"
    "  --serial     four digits or upper-case letters after REL (default 0001)\n"
    "  --game-size  body bytes of the game image (default 65536)\n"
    "  --sound-size body bytes of the sound image (default 32768)\n"
    "testing only (makes packages the unpacker must refuse):\n"
    "  --raw-entry NAME=FILE    also store FILE's bytes under NAME, unchecked\n"
    "  --raw-symlink NAME=DEST  also store a symbolic link NAME pointing to DEST\n";

// The largest image body accepted, 1 GiB.
constexpr uint64_t kMaxImageSize = 1ull << 30;

// Every command-line or value problem exits with 1.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "mkpackage: %s\n%s", message.c_str(), kUsage);
  return 1;
}

// Every read or write failure exits with 2.
int IoError(const std::string& message) {
  std::fprintf(stderr, "mkpackage: %s\n", message.c_str());
  return 2;
}

// At most 12 digits keeps strtoull from overflowing before the range check. Zero is accepted.
bool ParseSize(const std::string& text, uint64_t* size) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
    return false;
  *size = std::strtoull(text.c_str(), nullptr, 10);
  return *size <= kMaxImageSize;
}

// Reads the whole file in binary mode, so the bytes pass unchanged. Fails when the file cannot be
// opened or the stream reports an error.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *bytes = content.str();
  return !in.bad();
}

// Splits at the first '=', so NAME cannot hold '=' but the value can: "a=x=y" gives "a" and "x=y".
// An empty name is refused, while an empty value is allowed.
bool SplitPair(const std::string& text, std::string* name, std::string* value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = text.substr(0, eq);
  *value = text.substr(eq + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mkpackage::PackageInfo info;
  std::string version, parts, program, stubPath, outDir;
  uint64_t gameSize = 65536, soundSize = 32768;
  std::vector<std::string> rawEntries, rawLinks;
  bool haveGame = false, haveDate = false, haveParts = false, haveProgram = false;

  // Every option except --help and -h consumes the next argument, which is why i advances a second
  // time. A "-h" given as a value is therefore never taken as help.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A trailing option with nothing after it is refused rather than read past argv.
    if (i + 1 >= argc) return UsageError("missing value after " + option);
    std::string value = argv[++i];
    if (option == "--game") {
      info.game = value;
      haveGame = true;
    } else if (option == "--version") {
      version = value;
    } else if (option == "--date") {
      info.date = value;
      haveDate = true;
    } else if (option == "--parts") {
      parts = value;
      haveParts = true;
    } else if (option == "--program") {
      program = value;
      haveProgram = true;
    } else if (option == "--serial") {
      info.serial = value;
    } else if (option == "--game-size") {
      if (!ParseSize(value, &gameSize)) return UsageError("bad --game-size " + value);
    } else if (option == "--sound-size") {
      if (!ParseSize(value, &soundSize)) return UsageError("bad --sound-size " + value);
    } else if (option == "--stub") {
      stubPath = value;
    } else if (option == "--out") {
      outDir = value;
    } else if (option == "--raw-entry") {
      rawEntries.push_back(value);
    } else if (option == "--raw-symlink") {
      rawLinks.push_back(value);
    } else {
      return UsageError("unknown option " + option);
    }
  }
  // --serial and the two size options are optional; everything else must be given.
  if (!haveGame || version.empty() || !haveDate || !haveParts || !haveProgram || stubPath.empty() ||
      outDir.empty())
    return UsageError("--game, --version, --date, --parts, --program, --stub and --out are needed");
  // ParseVersion only checks the spelling; CheckPackageInfo checks the range again.
  if (!mkpackage::ParseVersion(version, &info.major, &info.minor))
    return UsageError("version must be written like 1.20, 0.1 or 12");
  // Parts and program must each be exactly one character; which characters are allowed is left to
  // CheckPackageInfo.
  if (parts.size() != 1) return UsageError("parts must be P, S or B");
  info.parts = parts[0];
  if (program.size() != 1) return UsageError("program version must be one digit");
  info.program = program[0];
  std::string error;
  // This must pass before info.game is used to build entry paths and the output file name.
  if (!mkpackage::CheckPackageInfo(info, &error)) return UsageError(error);

  // The folder entry has type '5', ends in '/' and comes first in archive order, ahead of the
  // images stored inside it.
  std::vector<mkpackage::TarEntry> entries;
  mkpackage::TarEntry folder;
  folder.type = '5';
  folder.path = info.game + "/";
  entries.push_back(folder);
  const std::string prefix = mkpackage::RomPrefix(info);
  const std::string versionText = mkpackage::VersionText(info);
  // Each image goes under the game folder as RomPrefix plus the part name plus ".rom", so the file
  // name carries the game number and the padded version.
  auto addImage = [&](const std::string& part, uint64_t size) {
    mkpackage::TarEntry image;
    image.path = info.game + "/" + prefix + part + ".rom";
    image.data = mkpackage::MakeRomImage(info.game, versionText, part, size);
    entries.push_back(std::move(image));
  };
  // P stores only the game image, S only the sound image, and B both.
  if (info.parts != 'S') addImage("game", gameSize);
  if (info.parts != 'P') addImage("sound", soundSize);

  for (const std::string& raw : rawEntries) {
    mkpackage::TarEntry entry;
    std::string file;
    if (!SplitPair(raw, &entry.path, &file)) return UsageError("--raw-entry needs NAME=FILE");
    // BuildPackage always appends its own manifest, so a raw entry under the same name would give
    // a package holding two manifests.
    if (entry.path == mkpackage::kManifestName)
      return UsageError("--raw-entry cannot replace the manifest");
    if (!ReadFile(file, &entry.data)) return IoError("cannot read " + file);
    entries.push_back(std::move(entry));
  }
  // Type '2' is not regular, so BuildPackage leaves these out of the manifest, and OpenPackage
  // refuses any type other than regular or folder.
  for (const std::string& raw : rawLinks) {
    mkpackage::TarEntry entry;
    entry.type = '2';
    if (!SplitPair(raw, &entry.path, &entry.link))
      return UsageError("--raw-symlink needs NAME=DEST");
    entries.push_back(std::move(entry));
  }

  std::string stub, package;
  if (!ReadFile(stubPath, &stub)) return IoError("cannot read the stub " + stubPath);
  if (!mkpackage::BuildPackage(stub, entries, &package, &error)) return IoError(error);

  namespace fs = std::filesystem;
  std::error_code ec;
  // The output folder must already exist; it is not created.
  if (!fs::is_directory(outDir, ec)) return IoError("output folder missing: " + outDir);
  // Made absolute so that the printed path is a full one.
  fs::path out = fs::absolute(fs::path(outDir) / mkpackage::PackageFileName(info), ec);
  if (ec) return IoError("cannot resolve " + outDir + ": " + ec.message());
  {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file.write(package.data(), static_cast<std::streamsize>(package.size())) || !file.flush())
      return IoError("cannot write " + out.string());
  }
  // Replacing the mode with 0755 lets the package run as a program.
  fs::permissions(out, fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) return IoError("cannot make " + out.string() + " executable: " + ec.message());
  // lexically_normal removes "." and ".." segments from the printed path without touching the file
  // system.
  std::printf("%s\n", out.lexically_normal().string().c_str());
  return 0;
}
