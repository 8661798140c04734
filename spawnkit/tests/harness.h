// Platform services for spawnkit's case table: loading the library by name, files and
// directories, and waiting on the child process that the library started.
#ifndef SPAWNKIT_TESTS_HARNESS_H
#define SPAWNKIT_TESTS_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "spawnkit.h"

namespace skt {

// The four exports, bound by name the way the window program binds them.
struct Api {
  decltype(&ExecuteAndReturn) execute = nullptr;
  decltype(&CheckRomburnStatus) poll = nullptr;
  decltype(&GetLastReadBuffer) chunk = nullptr;
  decltype(&CloseStatusHandle) close = nullptr;
};
bool LoadApi(const std::string& path, Api* api, std::string* error);

// Error codes the library reports on this platform.
struct Codes {
  int32_t missingProgram;
  int32_t pathTooLong;
  int32_t commandTooLong;
  int32_t invalidArgument;
};
Codes PlatformCodes();
// The thread's last system error after a library call (errno or GetLastError()).
int32_t LastSystemError();

char Separator();
std::string ExeDir();
std::string LibraryFileName();
std::string ChildFileName();
std::string MakeTempDir();
bool MakeDir(const std::string& path);
void RemoveDir(const std::string& path);  // with everything in it
bool Exists(const std::string& path);
bool Touch(const std::string& path);
std::string CurrentDir();
bool ChangeDir(const std::string& path);

// Waits at most timeoutMs for the process to end; on success stores its exit code and releases
// the handle (reaps or closes it). On timeout the process is left alone.
bool WaitExit(int32_t handle, int timeoutMs, int* exitCode);
// Ends the process and releases its handle.
void Kill(int32_t handle);
// Handles or descriptors the process has open.
std::size_t OpenHandleCount();
// A short pause inside a bounded polling loop.
void PauseBriefly();

}  // namespace skt

#endif
