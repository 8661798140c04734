/*
 * Finds the unpacker's own program path with GetModuleFileNameA and reads it; writes entries by
 * creating and opening each folder of the path in turn from the current folder. Each folder handle
 * is checked to be a folder and not a reparse point, and all stay open while the file is written.
 * The file goes to a uniquely named temporary next to the target, is written, flushed and closed,
 * then moved over the target; on failure the temporary is deleted.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <vector>

#include "entry_path.h"
#include "stub_io.h"

namespace pkgstub {
namespace {

// FormatMessageA allocates the text, freed with LocalFree; with no text the numeric code is shown,
// and trailing line breaks, blanks and dots are trimmed so the message fits the one error line.
std::string SystemError(const std::string& what, DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return what + ": " + message;
}

// Owns one handle; moving hands it over and leaves the source invalid, and Reset lets a file be
// closed early with the result checked.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) {
    if (this != &other) {
      Reset();
      h_ = other.h_;
      other.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when closing failed (the last writes of a file may not have made it).
  bool Reset() {
    bool closed = true;
    if (h_ != INVALID_HANDLE_VALUE) closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// Names Windows would quietly change (trailing dot or blank) or cannot hold: refused, so a file
// never lands under another name than the one in the package.
bool IsPlainWindowsName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  return name.find_first_of("<>\"|?*") == std::string::npos;
}

// The folders of a path, opened one after the other from the current folder (created where
// missing). A folder that is a reparse point (junction, directory link) is refused: the path never
// leads outside the current folder. The handles stay open, without delete sharing, until the caller
// is done, so no folder on the way can be renamed or swapped for a link in the meantime.
class FolderChain {
 public:
  bool Open(const std::vector<std::string>& folders, size_t count, std::string* error) {
    for (size_t i = 0; i < count; ++i) {
      const std::string shown = Shown(i + 1, folders);
      if (!IsPlainWindowsName(folders[i])) {
        *error = "cannot create folder " + shown + ": not a valid Windows name";
        return false;
      }
      const std::string native = Native(i + 1, folders);
      // ERROR_ALREADY_EXISTS lets an existing folder, or a file of that name, pass here; the
      // attribute checks below tell them apart.
      if (!CreateDirectoryA(native.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = SystemError("cannot create folder " + shown, GetLastError());
        return false;
      }
      // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, and FILE_FLAG_OPEN_REPARSE_POINT
      // opens a link itself rather than its target, so its attributes show
      // FILE_ATTRIBUTE_REPARSE_POINT. Leaving out FILE_SHARE_DELETE keeps the folder from being
      // renamed or deleted while held.
      Handle folder(CreateFileA(
          native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!folder.valid()) {
        *error = SystemError("cannot open folder " + shown, GetLastError());
        return false;
      }
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(folder.get(), &info)) {
        *error = SystemError("cannot open folder " + shown, GetLastError());
        return false;
      }
      if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *error = "cannot open folder " + shown + ": it is a link";
        return false;
      }
      if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "cannot open folder " + shown + ": not a folder";
        return false;
      }
      // The handle stays in held_ until the FolderChain is destroyed, which in WriteFileSafely is
      // after the move.
      held_.push_back(std::move(folder));
    }
    return true;
  }

  // The first count components joined with "\", as Windows names the path.
  static std::string Native(size_t count, const std::vector<std::string>& parts) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += (i ? "\\" : "") + parts[i];
    return path;
  }

 private:
  static std::string Shown(size_t count, const std::vector<std::string>& parts) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
    return path;
  }

  std::vector<Handle> held_;
};

bool WriteAll(HANDLE file, std::string_view data, DWORD* code) {
  while (!data.empty()) {
    // WriteFile takes a DWORD count, so data goes in pieces of at most 1 << 20 bytes; a write
    // reporting zero bytes counts as a fault so the loop cannot spin.
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 20));
    DWORD put = 0;
    if (!WriteFile(file, data.data(), want, &put, nullptr)) {
      *code = GetLastError();
      return false;
    }
    if (put == 0) {
      *code = ERROR_WRITE_FAULT;
      return false;
    }
    data.remove_prefix(put);
  }
  return true;
}

}  // namespace

bool ReadOwnProgram(std::string* bytes, std::string* error) {
  // Starts at MAX_PATH and doubles while the name fills the buffer: 260, 520 and so on up to
  // 33280, where the size check gives up.
  std::string name(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, &name[0], static_cast<DWORD>(name.size()));
    if (length == 0) {
      *error = SystemError("cannot find the package file", GetLastError());
      return false;
    }
    // A name that filled the buffer may have been cut.
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() >= 32768) {
      *error = "cannot find the package file: its path is too long";
      return false;
    }
    name.resize(name.size() * 2);
  }
  Handle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
    *error = SystemError("cannot open the package file", GetLastError());
    return false;
  }
  // Checked before reserve so a size the string cannot hold is reported instead of throwing.
  if (static_cast<unsigned long long>(size.QuadPart) > bytes->max_size()) {
    *error = "cannot read the package file: too large";
    return false;
  }
  bytes->clear();
  bytes->reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      *error = SystemError("cannot read the package file", GetLastError());
      return false;
    }
    if (got == 0) return true;
    bytes->append(buffer, got);
  }
}

bool MakeFolders(const std::string& relative_path, std::string* error) {
  std::vector<std::string> parts = mkpackage::EntryComponents(relative_path);
  FolderChain folders;
  return folders.Open(parts, parts.size(), error);
}

bool WriteFileSafely(const std::string& relative_path, std::string_view data, std::string* error) {
  std::vector<std::string> parts = mkpackage::EntryComponents(relative_path);
  if (parts.empty()) {
    *error = "empty file name";
    return false;
  }
  FolderChain folders;
  if (!folders.Open(parts, parts.size() - 1, error)) return false;
  if (!IsPlainWindowsName(parts.back())) {
    *error = "cannot write " + relative_path + ": not a valid Windows name";
    return false;
  }
  const std::string folder = FolderChain::Native(parts.size() - 1, parts);
  const std::string target = FolderChain::Native(parts.size(), parts);

  std::string temp;
  Handle file;
  // CREATE_NEW fails on an existing name, so a leftover temporary is never overwritten;
  // GetLastError is read at once, and only the two exists codes move on to another of at most 100
  // names. Share mode 0 keeps others from opening the temporary meanwhile.
  for (int attempt = 0; !file.valid(); ++attempt) {
    temp = (folder.empty() ? "" : folder + "\\") + ".pkgstub-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    file = Handle(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD code = GetLastError();
    if (!file.valid() &&
        ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 99)) {
      *error = SystemError("cannot create a temporary file for " + relative_path, code);
      return false;
    }
  }

  DWORD code = 0;
  std::string step;
  // Steps stop at the first failure; Reset closes the file so a failed close is reported before
  // the move, and MOVEFILE_WRITE_THROUGH makes the move return only once it is on disk.
  if (!WriteAll(file.get(), data, &code)) {
    step = "cannot write ";
  } else if (!FlushFileBuffers(file.get())) {
    code = GetLastError();
    step = "cannot flush ";
  } else if (!file.Reset()) {
    code = GetLastError();
    step = "cannot close ";
  } else if (!MoveFileExA(temp.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    step = "cannot replace ";
  }
  if (!step.empty()) {
    // The temporary was opened with no sharing, so its handle must be closed before DeleteFileA;
    // Reset does nothing on a handle already closed.
    file.Reset();
    DeleteFileA(temp.c_str());
    *error = SystemError(step + relative_path, code);
    return false;
  }
  return true;
}

}  // namespace pkgstub
