/*
 * The Windows side of the harness, giving the same functions as the POSIX file with Win32 calls.
 * Exports are bound with GetProcAddress, and errors come from GetLastError. The int32 handle the
 * library hands out is used as a process HANDLE: WaitExit closes it only when the process has
 * ended, and Kill always closes it. A failed wait therefore leaves the handle with the caller, who
 * is expected to call Kill. OpenHandleCount probes handle values one by one instead of asking the
 * system for a count.
 */
#include <windows.h>

#include <cstdio>

#include "harness.h"

namespace skt {

template <typename F>
static bool Bind(HMODULE library, const char* name, F* function) {
  *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return *function != nullptr;
}

bool LoadApi(const std::string& path, Api* api, std::string* error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) {
    *error = "LoadLibraryA failed with " + std::to_string(GetLastError());
    return false;
  }
  // The || stops at the first missing name, and those after it stay null; the caller gives up on
  // false anyway.
  if (!Bind(library, "ExecuteAndReturn", &api->execute) ||
      !Bind(library, "CheckRomburnStatus", &api->poll) ||
      !Bind(library, "GetLastReadBuffer", &api->chunk) ||
      !Bind(library, "CloseStatusHandle", &api->close)) {
    *error = "an undecorated export is missing";
    return false;
  }
  return true;
}

Codes PlatformCodes() {
  // The command-too-long and invalid-argument codes are the same value here, so the cases cannot
  // tell those two failures apart on this platform.
  return {ERROR_FILE_NOT_FOUND, ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_PARAMETER,
          ERROR_INVALID_PARAMETER};
}
int32_t LastSystemError() {
  return static_cast<int32_t>(GetLastError());
}
char Separator() {
  return '\\';
}

std::string ExeDir() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path, length);
  // find_last_of takes either separator, so a path that GetModuleFileNameA returns with forward
  // slashes still splits.
  return exe.substr(0, exe.find_last_of("\\/"));
}

std::string LibraryFileName() {
  return "spawnkit.dll";
}
std::string ChildFileName() {
  return "spawnkit-child.exe";
}

std::string MakeTempDir() {
  char base[MAX_PATH];
  if (GetTempPathA(MAX_PATH, base) == 0) return "";
  // GetTempPathA ends its path with a backslash, so the name is appended directly. The process id
  // and attempt number make each name distinct, and after 1000 taken names the function returns
  // empty.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string path = std::string(base) + "spawnkit-test-" +
                       std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
  return "";
}

bool MakeDir(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

void RemoveDir(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      std::string inner = path + "\\" + name;
      // The "." and ".." entries carry the directory attribute, so they reach the name test below
      // and are skipped instead of recursed into.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(inner.c_str());
      } else if (name != "." && name != "..") {
        RemoveDir(inner);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Touch(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  return file && std::fclose(file) == 0;
}

std::string CurrentDir() {
  char path[MAX_PATH];
  // On failure the length is 0 and the result is empty.
  DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
  return std::string(path, length);
}

bool ChangeDir(const std::string& path) {
  return SetCurrentDirectoryA(path.c_str()) != 0;
}

static HANDLE AsHandle(int32_t handle) {
  // Widening through INT_PTR gives the 32-bit value a pointer-sized HANDLE on 64-bit builds as
  // well.
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle));
}

bool WaitExit(int32_t handle, int timeoutMs, int* exitCode) {
  HANDLE process = AsHandle(handle);
  // On a timeout or a failed wait the handle stays open, so Kill can still end and close the
  // process.
  if (WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  *exitCode = static_cast<int>(code);
  CloseHandle(process);
  return true;
}

void Kill(int32_t handle) {
  HANDLE process = AsHandle(handle);
  // An exit code of 137 matches what the POSIX WaitExit reports for SIGKILL (128 + 9).
  TerminateProcess(process, 137);
  // The wait of up to 10 s lets the process finish ending before its handle closes.
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
}

// Wine's GetProcessHandleCount reports 0, so count the handle values that are valid.
std::size_t OpenHandleCount() {
  std::size_t count = 0;
  // Handle values are multiples of 4, so this probes 262143 values from 4 up to just under 2^20.
  for (UINT_PTR value = 4; value < (1u << 20); value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

void PauseBriefly() {
  Sleep(1);
}

}  // namespace skt
