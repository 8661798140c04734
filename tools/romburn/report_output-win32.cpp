#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include "report_output.h"

namespace romburn {

int StandardOutput() {
  return 1;
}

void WriteWhole(int stream, const std::string& bytes) {
  // Straight to the system handle: the C runtime's text mode would turn "\n" into "\r\n" and the
  // lines would no longer be kLineBytes long.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(stream));
  if (handle == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                   nullptr) ||
        put == 0)
      return;
    done += put;
  }
}

}  // namespace romburn
