#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// The interface has a method of this name; the system call is named with its A suffix below.
#undef DeleteFile

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "error_text-win32.h"
#include "file_system.h"
#include "file_system_calls.h"

namespace tiltdesk {
namespace file_calls {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsNotFound(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool Fail(Error* err, DWORD code, const std::string& path) {
  Error::Set(err, static_cast<int>(code), path + ": " + Win32ErrorText(code));
  if (err) err->notFound = IsNotFound(code);
  return false;
}

// Closes a handle when the scope ends, whichever way it ends.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when the close itself failed (for a written file: data not stored).
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool ReadWhole(const std::string& path, std::string* content, Error* err, size_t maxBytes) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return Fail(err, GetLastError(), path);
  auto tooLong = [&] {
    Error::Set(err, EFBIG, path + ": longer than " + std::to_string(maxBytes) + " bytes");
    return false;
  };
  std::string out;
  LARGE_INTEGER size;
  if (GetFileType(file.get()) == FILE_TYPE_DISK && GetFileSizeEx(file.get(), &size) &&
      size.QuadPart > 0) {
    if (static_cast<uint64_t>(size.QuadPart) > maxBytes) return tooLong();
    out.reserve(static_cast<size_t>(size.QuadPart));
  }
  char buf[65536];
  for (;;) {
    // One byte more than still fits tells a file that goes on past the limit.
    size_t room = maxBytes - out.size();
    DWORD want = static_cast<DWORD>(room < sizeof buf ? room + 1 : sizeof buf);
    DWORD got = 0;
    if (!::ReadFile(file.get(), buf, want, &got, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer has gone: that is its end
      return Fail(err, code, path);
    }
    if (got == 0) break;
    if (got > room) return tooLong();
    out.append(buf, got);
  }
  *content = std::move(out);
  return true;
}

bool WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
    if (!::WriteFile(h, data, want, &put, nullptr)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return "";
  return path.substr(0, cut + 1);  // with its separator, so "C:\" stays the root
}

std::string NameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Creates a new file beside destination that no one else uses. The name starts with a dot, so
// no package search ever takes a left-over for a package.
HANDLE CreateTemporaryBeside(const std::string& destination, std::string* tempPath) {
  std::string stem = FolderOf(destination) + "." + NameOf(destination) + ".part-" +
                     std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned n = 0; n < 100; ++n) {
    *tempPath = stem + std::to_string(GetTickCount() + n);
    HANDLE h = CreateFileA(tempPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Fills a new temporary file beside destination through write, flushes it, and puts it in
// place with one replacing move. On failure the temporary file is gone, destination untouched,
// and the system's code is returned.
template <typename Fill>
DWORD ReplaceThroughTemporary(const std::string& destination, Fill write) {
  std::string temp;
  Handle out(CreateTemporaryBeside(destination, &temp));
  if (!out.valid()) return GetLastError();
  bool ok = write(out.get()) && FlushFileBuffers(out.get());
  DWORD code = ok ? ERROR_SUCCESS : GetLastError();
  if (!out.Close() && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok && !MoveFileExA(temp.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (ok) return ERROR_SUCCESS;
  DeleteFileA(temp.c_str());
  // Whatever happened, a failure is never reported as success.
  return code == ERROR_SUCCESS ? ERROR_WRITE_FAULT : code;
}

// The file a link leads to, by the system's own resolution. A dangling link cannot be followed
// here and fails.
bool ResolveLink(const std::string& path, std::string* target, DWORD* error) {
  Handle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char buf[MAX_PATH + 8];
  DWORD length = file.valid() ? GetFinalPathNameByHandleA(file.get(), buf, sizeof buf,
                                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                              : 0;
  if (length == 0 || length >= sizeof buf) {
    *error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  *target = std::string(buf, length);
  // The answer comes in the long-path form; the ANSI calls take the plain one.
  if (target->compare(0, 8, "\\\\?\\UNC\\") == 0) {
    *target = "\\" + target->substr(8);
  } else if (target->compare(0, 4, "\\\\?\\") == 0) {
    target->erase(0, 4);
  }
  return true;
}

bool WriteAtomic(const std::string& path, const std::string& content, Error* err) {
  // Through a link, the file it leads to is replaced where it lies; the link stays a link.
  std::string target = path;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DWORD code = 0;
    if (!ResolveLink(path, &target, &code)) return Fail(err, code, path);
    attributes = GetFileAttributesA(target.c_str());
  }
  // A file the user made read-only stays as it is, as the system's own profile writer leaves it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Fail(err, ERROR_ACCESS_DENIED, path);
  }
  DWORD code = ReplaceThroughTemporary(
      target, [&](HANDLE h) { return WriteAll(h, content.data(), content.size()); });
  return code == ERROR_SUCCESS || Fail(err, code, path);
}

bool CopyReplacing(const std::string& source, const std::string& destination, Error* err) {
  Handle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return Fail(err, GetLastError(), source);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(in.get(), &info)) return Fail(err, GetLastError(), source);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Fail(err, ERROR_ACCESS_DENIED, source);
  }
  // The attributes are not carried over: a package from read-only media would otherwise stay
  // read-only here and could never be replaced or removed by a later import.
  DWORD code = ReplaceThroughTemporary(destination, [&](HANDLE out) {
    std::vector<char> buf(256 * 1024);
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(in.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
        return false;
      }
      if (got == 0) return true;
      if (!WriteAll(out, buf.data(), got)) return false;
    }
  });
  return code == ERROR_SUCCESS || Fail(err, code, source);
}

// An entry of a folder that the walk comes back to: a sub-folder to enter, or a wanted file.
struct Pending {
  std::string name;
  bool isFolder;
  uint32_t sizeLow;
};

// One folder on the way down from the root, its entries read in full when it was entered so no
// search handle stays open while its sub-folders are walked.
struct Frame {
  size_t pathLength;  // length of the folder's path text
  std::vector<Pending> entries;
  size_t next = 0;
};

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

void ReadFolder(const std::string& folder, const NameFilter& wanted, std::vector<Pending>* out) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;  // unreadable or gone: passed over
  do {
    const char* name = data.cFileName;
    if (IsDotOrDotDot(name)) continue;
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DEVICE) continue;
    bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions, folder links and volumes mounted in a folder are reparse points: never
      // entered, so the walk cannot loop or leave the volume.
      if (!reparse) out->push_back({name, true, 0});
      continue;
    }
    if (!wanted(name, std::strlen(name))) continue;
    uint32_t sizeLow = data.nFileSizeLow;
    if (reparse) {
      // A link to a file counts as the file it names; the listing shows the link itself.
      WIN32_FILE_ATTRIBUTE_DATA target;
      if (!GetFileAttributesExA((folder + "\\" + name).c_str(), GetFileExInfoStandard, &target) ||
          (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        continue;
      }
      sizeLow = target.nFileSizeLow;
    }
    out->push_back({name, false, sizeLow});
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

void WalkTree(const std::string& root, const NameFilter& wanted, const FileSink& found,
              const WalkProgress& progress) {
  if (root.empty()) return;
  DWORD attributes = GetFileAttributesA(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::string path = root;
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();  // "C:\" walks from "C:"
  std::vector<Frame> frames;
  frames.push_back({path.size(), {}, 0});
  ReadFolder(path, wanted, &frames.back().entries);
  uint64_t foldersRead = 1;
  auto lastTold = std::chrono::steady_clock::now();
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next == top.entries.size()) {
      frames.pop_back();
      if (!frames.empty()) path.resize(frames.back().pathLength);
      continue;
    }
    const Pending& entry = top.entries[top.next++];
    if (!entry.isFolder) {
      found(path, entry.name, entry.sizeLow);
      continue;
    }
    path += '\\';
    path += entry.name;
    Frame frame{path.size(), {}, 0};
    ReadFolder(path, wanted, &frame.entries);
    frames.push_back(std::move(frame));
    ++foldersRead;
    auto now = std::chrono::steady_clock::now();
    if (progress && now - lastTold >= std::chrono::milliseconds(100)) {
      lastTold = now;
      progress(foldersRead);
    }
  }
}

bool IsFolderPath(const std::string& path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<MountedVolume> Volumes() {
  char buf[512];
  DWORD length = GetLogicalDriveStringsA(sizeof buf, buf);
  if (length == 0 || length >= sizeof buf) return {};
  // An empty floppy or disc drive answers the volume query with an error, not a dialog.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::vector<MountedVolume> volumes;
  for (const char* drive = buf; *drive; drive += std::strlen(drive) + 1) {
    UINT type = GetDriveTypeA(drive);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
    MountedVolume v;
    v.path = drive;
    v.removable = type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
    char fsName[MAX_PATH + 1] = "";
    if (GetVolumeInformationA(drive, nullptr, 0, nullptr, nullptr, nullptr, fsName,
                              sizeof fsName)) {
      v.fsType = fsName;
    }
    char device[MAX_PATH] = "";
    std::string letter = v.path.substr(0, 2);  // "C:"
    if (QueryDosDeviceA(letter.c_str(), device, sizeof device)) v.source = device;
    volumes.push_back(v);
  }
  SetErrorMode(oldMode);
  std::stable_partition(volumes.begin(), volumes.end(),
                        [](const MountedVolume& v) { return v.removable; });
  return volumes;
}

bool Remove(const std::string& path, Error* err) {
  return DeleteFileA(path.c_str()) || Fail(err, GetLastError(), path);
}

bool FreeBytes(const std::string& path, uint64_t* bytes, Error* err) {
  ULARGE_INTEGER forCaller;
  // The query takes a folder; for a file, its folder answers.
  std::string at = IsFolderPath(path) ? path : FolderOf(path);
  if (at.empty()) at = ".";
  if (!IsSeparator(at.back())) at += '\\';
  if (!GetDiskFreeSpaceExA(at.c_str(), &forCaller, nullptr, nullptr)) {
    return Fail(err, GetLastError(), path);
  }
  *bytes = forCaller.QuadPart;
  return true;
}

}  // namespace file_calls

using file_calls::IsSeparator;

const char kPathSeparator[] = "\\";

// Windows takes "/" between names too, so a path written either way counts as inside.
bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         IsSeparator(path[folder.size()]);
}

}  // namespace tiltdesk
