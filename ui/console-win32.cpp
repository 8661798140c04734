#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include "console.h"

namespace tiltdesk {
namespace {

// A handle the parent handed down (a pipe or a file): the stream already goes somewhere.
bool Redirected(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
  const bool out = Redirected(STD_OUTPUT_HANDLE);
  const bool err = Redirected(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
  if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool IsTerminal(FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

}  // namespace tiltdesk
