/*
 * Loads a DLL with LoadLibraryA, trying the copy in the given folder before the system search,
 * looks up exports with GetProcAddress, and frees the module with the object.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "error_text-win32.h"
#include "shared_library.h"

namespace tiltdesk {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& folder,
                                                   const std::string& fileName, Error* error) {
  HMODULE handle = nullptr;
  const std::string own = folder.empty() ? "" : folder + "\\" + fileName;
  // Tracks the path of the last load attempt, so the error text names the file that failed.
  std::string tried = fileName;
  if (!own.empty()) {
    handle = LoadLibraryA(own.c_str());
    tried = own;
  }
  // Falls back to the system search only when no folder was given or GetFileAttributesA finds no
  // file there.
  if (!handle && (own.empty() || GetFileAttributesA(own.c_str()) == INVALID_FILE_ATTRIBUTES)) {
    handle = LoadLibraryA(fileName.c_str());
    tried = fileName;
  }
  if (!handle) {
    // Read at once, before any other call can reset the thread's last error.
    const DWORD code = GetLastError();
    Error::Set(error, static_cast<int>(code), tried + ": " + Win32ErrorText(code));
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, fileName));
}

SharedLibrary::~SharedLibrary() {
  FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::Find(const char* name, Error* error) const {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (!symbol) {
    Error::Set(error, static_cast<int>(GetLastError()), fileName_ + ": undefined symbol: " + name);
    return nullptr;
  }
  return reinterpret_cast<void*>(symbol);
}

}  // namespace tiltdesk
