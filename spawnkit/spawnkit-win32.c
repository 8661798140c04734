/* spawnkit on Windows: the process handle is the child's process handle. */
#define WIN32_LEAN_AND_MEAN
#include <string.h>
#include <windows.h>

#include "spawnkit-core.h"

/* The library's read handle on the capture file. It is opened before the child starts and kept
   until CloseStatusHandle: with delete-on-close the file would otherwise vanish with the last
   handle of a child that ends before the first poll, and its output with it. */
static HANDLE Reader = INVALID_HANDLE_VALUE;
/* Set once a poll has taken the read handle into use: only then does CloseStatusHandle count it
   as open. */
static BOOL Polled;

/* Every open shares delete access: delete-on-close needs it from each handle on the file, or
   the second open fails with a sharing violation while the child holds the first. */
#define CAPTURE_SHARING (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)

static int ReleaseCaptureFile(void) {
  if (Reader == INVALID_HANDLE_VALUE) return SPAWNKIT_NOTHING_OPEN;
  BOOL closed = CloseHandle(Reader);
  Reader = INVALID_HANDLE_VALUE;
  Polled = FALSE;
  return closed ? SPAWNKIT_CLOSED : SPAWNKIT_CLOSE_FAILED;
}

static HANDLE OpenReader(void) {
  return CreateFileA(sk_capture_path(), GENERIC_READ | GENERIC_WRITE, CAPTURE_SHARING, NULL,
                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, NULL);
}

static int32_t Fail(DWORD error) {
  SetLastError(error);
  return (int32_t)error;
}

int32_t SPAWNKIT_CALL ExecuteAndReturn(const char* commandLine, const char* directory,
                                       int32_t* processHandle, int32_t* started) {
  if (processHandle) *processHandle = 0;
  if (started) *started = SPAWNKIT_NOT_STARTED;
  if (!commandLine || !directory || !processHandle || !started) {
    return Fail(ERROR_INVALID_PARAMETER);
  }

  ReleaseCaptureFile();
  sk_reset_run();
  if (sk_set_capture_path(directory, '\\') != 0) return Fail(ERROR_FILENAME_EXCED_RANGE);
  size_t length = strlen(commandLine);
  /* Running a cut command line could run a different command, so a long one is refused. */
  if (length > SPAWNKIT_MAX_COMMAND) return Fail(ERROR_INVALID_PARAMETER);
  char line[SPAWNKIT_MAX_COMMAND + 1];
  memcpy(line, commandLine, length + 1);

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
  HANDLE capture = CreateFileA(
      sk_capture_path(), GENERIC_READ | GENERIC_WRITE, CAPTURE_SHARING, &inherited, CREATE_ALWAYS,
      FILE_FLAG_WRITE_THROUGH | FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, NULL);
  if (capture == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  /* Not inherited, and with a file position of its own. */
  HANDLE reader = OpenReader();
  if (reader == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    CloseHandle(capture);
    return Fail(error);
  }

  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_SHOWMINNOACTIVE;
  startup.hStdInput = capture;
  startup.hStdOutput = capture;
  startup.hStdError = capture;
  PROCESS_INFORMATION process;
  BOOL ok =
      CreateProcessA(NULL, line, NULL, NULL, TRUE, CREATE_NEW_CONSOLE | CREATE_DEFAULT_ERROR_MODE,
                     NULL, NULL, &startup, &process);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(capture);
  if (!ok) {
    CloseHandle(reader);
    return Fail(error);
  }
  CloseHandle(process.hThread);
  Reader = reader;
  *processHandle = (int32_t)(INT_PTR)process.hProcess;
  *started = SPAWNKIT_STARTED;
  return SPAWNKIT_OK;
}

int32_t SPAWNKIT_CALL CheckRomburnStatus(int32_t* percent) {
  if (!percent) return Fail(ERROR_INVALID_PARAMETER);
  if (!Polled) {
    if (Reader == INVALID_HANDLE_VALUE) {
      HANDLE reader = OpenReader();
      if (reader == INVALID_HANDLE_VALUE) return Fail(GetLastError());
      Reader = reader;
    }
    Polled = TRUE;
  }
  char buffer[SPAWNKIT_CHUNK_SIZE + 1];
  DWORD got = 0;
  if (!ReadFile(Reader, buffer, SPAWNKIT_CHUNK_SIZE, &got, NULL)) {
    *percent = sk_last_percent();
  } else {
    *percent = sk_take_read(buffer, got);
  }
  return SPAWNKIT_OK;
}

int32_t SPAWNKIT_CALL GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) {
  return sk_copy_chunk(buffer, bufferSize, index);
}

int32_t SPAWNKIT_CALL CloseStatusHandle(void) {
  BOOL polled = Polled;
  int result = ReleaseCaptureFile();
  return polled ? result : SPAWNKIT_NOTHING_OPEN;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  /* On FreeLibrary release the capture file; at process exit the system closes the handle. */
  if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
    ReleaseCaptureFile();
    sk_reset_run();
  }
  return TRUE;
}
