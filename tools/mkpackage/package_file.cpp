/*
 * Joins a stub program and a ustar payload into one package file, and opens such a file again.
 * BuildPackage lists the regular entries in a manifest, appends it last, writes the archive with
 * WriteTar and adds the trailer. OpenPackage walks the layout backwards: it checks the trailer and
 * payload CRC, reads the archive with ReadTar, screens every entry's name and type, and then
 * matches each regular file against the manifest. Both sides depend on the same trailer layout and
 * manifest name, so changing one side alone makes OpenPackage refuse what BuildPackage writes.
 */
#include "package_file.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "crc32.h"
#include "entry_path.h"
#include "manifest.h"

namespace mkpackage {
namespace {

constexpr char kTrailerMagic[8] = {'T', 'D', 'P', 'K', 'G', 'T', 'R', 'L'};

// Writes the low byte first: PutLittle(out, 0x0102, 2) appends 0x02 and then 0x01.
void PutLittle(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads from the last byte down so the first byte ends up lowest: the bytes 0x02 0x01 give 0x0102.
// The input must hold at least that many bytes.
uint64_t GetLittle(std::string_view in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// A NUL type flag counts as a regular file, the same as '0'.
bool IsRegular(char type) {
  return type == '0' || type == '\0';
}

std::string WithoutTrailingSlash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Refuses a path that one entry uses as a file and another as a folder on its way.
bool CheckFileFolderClash(const std::vector<TarEntry>& entries, std::string* error) {
  // Every prefix before a '/' counts as a folder, so file "a" clashes with file "a/b" even without
  // a folder entry "a". A folder entry "a/" also clashes with file "a" once its slash is stripped.
  std::set<std::string> files, folders;
  for (const TarEntry& entry : entries) {
    std::string path = WithoutTrailingSlash(entry.path);
    (entry.type == '5' ? folders : files).insert(path);
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      folders.insert(path.substr(0, slash));
  }
  for (const std::string& file : files) {
    if (folders.count(file)) {
      *error = "entry is both a file and a folder: " + file;
      return false;
    }
  }
  return true;
}

}  // namespace

bool BuildPackage(std::string_view stub, const std::vector<TarEntry>& entries, std::string* package,
                  std::string* error) {
  std::vector<TarEntry> all = entries;
  std::vector<ManifestLine> lines;
  // Only regular entries are listed, each under the path as given. The manifest is appended after
  // this list is built, so it never lists itself.
  for (const TarEntry& entry : entries)
    if (IsRegular(entry.type)) lines.push_back({entry.path, entry.data.size(), Crc32(entry.data)});
  TarEntry manifest;
  manifest.path = kManifestName;
  manifest.data = WriteManifest(lines);
  all.push_back(std::move(manifest));

  std::string payload;
  if (!WriteTar(all, &payload, error)) return false;
  package->assign(stub);
  package->append(payload);
  package->append(kTrailerMagic, sizeof kTrailerMagic);
  // The payload starts right after the stub, so the stub size is the payload offset. The magic and
  // these four fields make up the 32 bytes of kTrailerSize.
  PutLittle(package, stub.size(), 8);
  PutLittle(package, payload.size(), 8);
  PutLittle(package, Crc32(payload), 4);
  PutLittle(package, 0, 4);
  return true;
}

ExitCode OpenPackage(std::string_view package, std::vector<TarEntry>* entries, std::string* error) {
  entries->clear();
  if (package.size() < kTrailerSize) {
    *error = "no package payload (file too short)";
    return kExitCorrupt;
  }
  std::string_view trailer = package.substr(package.size() - kTrailerSize);
  // A nonzero last field is refused just like a wrong magic.
  if (trailer.substr(0, 8) != std::string_view(kTrailerMagic, 8) ||
      GetLittle(trailer.substr(28), 4)) {
    *error = "no package payload (trailer missing)";
    return kExitCorrupt;
  }
  uint64_t offset = GetLittle(trailer.substr(8), 8);
  uint64_t length = GetLittle(trailer.substr(16), 8);
  uint64_t room = package.size() - kTrailerSize;
  // Testing offset > room first keeps room - offset from wrapping. For example, a 100-byte file
  // has room 68, so offset 60 must pair with length exactly 8.
  if (offset > room || length != room - offset) {
    *error = "package trailer does not match the file size";
    return kExitCorrupt;
  }
  // Both values now lie within the file size, so the casts to size_t lose nothing.
  std::string_view payload =
      package.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
  if (Crc32(payload) != static_cast<uint32_t>(GetLittle(trailer.substr(24), 4))) {
    *error = "package payload checksum mismatch";
    return kExitCorrupt;
  }

  std::vector<TarEntry> all;
  if (!ReadTar(payload, &all, error)) return kExitCorrupt;

  const TarEntry* manifestEntry = nullptr;
  std::vector<TarEntry> found;
  // The checks run in this order for each entry, so a NUL in a name is reported before a bad type.
  // The manifest is picked out by exact name and regular type and skips the path check.
  for (TarEntry& entry : all) {
    std::string reason;
    if (!entry.clean_name) {
      *error = "entry name with an embedded NUL refused: " + entry.path;
      return kExitUnsafe;
    }
    if (!IsRegular(entry.type) && entry.type != '5') {
      *error = "link or special entry refused: " + entry.path;
      return kExitUnsafe;
    }
    if (IsRegular(entry.type) && entry.path == kManifestName) {
      if (manifestEntry) {
        *error = "package holds two manifests";
        return kExitCorrupt;
      }
      // The pointer stays valid because all is not changed after this loop.
      manifestEntry = &entry;
      continue;
    }
    if (!IsSafeEntryPath(entry.path, entry.type == '5', &reason)) {
      *error = "unsafe entry refused (" + reason + "): " + entry.path;
      return kExitUnsafe;
    }
    found.push_back(entry);
  }
  // Runs over the kept entries only, so the manifest's name takes no part in the clash check.
  if (!CheckFileFolderClash(found, error)) return kExitUnsafe;

  if (!manifestEntry) {
    *error = "package manifest missing";
    return kExitCorrupt;
  }
  std::vector<ManifestLine> lines;
  if (!ReadManifest(manifestEntry->data, &lines, error)) return kExitCorrupt;
  std::map<std::string, ManifestLine> listed;
  // Duplicate paths are refused so that each listed line matches exactly one archive file.
  for (const ManifestLine& line : lines) {
    if (!listed.emplace(line.path, line).second) {
      *error = "file listed twice in the manifest: " + line.path;
      return kExitCorrupt;
    }
  }
  size_t files = 0;
  for (const TarEntry& entry : found) {
    if (!IsRegular(entry.type)) continue;
    ++files;
    auto it = listed.find(entry.path);
    if (it == listed.end()) {
      *error = "file not in the manifest: " + entry.path;
      return kExitCorrupt;
    }
    if (it->second.size != entry.data.size() || it->second.crc != Crc32(entry.data)) {
      *error = "file checksum mismatch: " + entry.path;
      return kExitCorrupt;
    }
  }
  // Every counted file already matched a listed path, so equal counts mean every listed file was
  // found. An archive that repeats a path counts more files than the list holds and also fails
  // here.
  if (files != listed.size()) {
    *error = "manifest lists files the package does not hold";
    return kExitCorrupt;
  }
  *entries = std::move(found);
  return kExitOk;
}

}  // namespace mkpackage
