/*
 * spawnkit-child: a console program with scripted output, the child that spawnkit's tests run.
 *
 * Steps run in the order given:
 *   --hex HEX        write these bytes to standard output
 *   --counter N      write a progress line: 68 filler bytes, N in decimal, a newline
 *   --fill N         write N bytes (letters, the last one a newline)
 *   --flood N        write N bytes of the same pattern in writes of 100 bytes
 *   --stderr TEXT    write TEXT and a newline to standard error
 *   --args           write every later argument on a line of its own, then end
 *   --pad TEXT       ignored (makes long command lines)
 *   --exit CODE      end at once with CODE (the default end is code 0)
 * Options:
 *   --sync DIR       after each write step k, create DIR/done.k and wait for DIR/go.k before
 *                    going on, so a reader can take every step's output as one piece; ends with
 *                    code 99 when go.k does not appear within a minute
 *   --slow-ms MS     pause MS milliseconds after each write step
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <time.h>
#include <unistd.h>
#endif

enum { kCounterColumn = 68, kSyncLimitMs = 60000 };

static void Pause(long ms) {
#ifdef _WIN32
  Sleep((DWORD)ms);
#else
  struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
#endif
}

static void WriteAll(int toError, const char* data, size_t length) {
#ifdef _WIN32
  HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (length > 0) {
    DWORD wrote = 0;
    if (!WriteFile(out, data, (DWORD)length, &wrote, NULL)) exit(98);
    data += wrote;
    length -= wrote;
  }
#else
  while (length > 0) {
    ssize_t wrote = write(toError ? 2 : 1, data, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) exit(98);
    data += wrote;
    length -= (size_t)wrote;
  }
#endif
}

static int FileExists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  fclose(file);
  return 1;
}

static const char* SyncDir;
static long SlowMs;
static int Step;

static void StepDone(void) {
  if (SyncDir) {
    char path[1024];
    snprintf(path, sizeof path, "%s/done.%d", SyncDir, Step);
    FILE* done = fopen(path, "wb");
    if (!done) exit(97);
    fclose(done);
    snprintf(path, sizeof path, "%s/go.%d", SyncDir, Step);
    long waited = 0;
    while (!FileExists(path)) {
      if (waited >= kSyncLimitMs) exit(99);
      Pause(1);
      ++waited;
    }
  }
  if (SlowMs > 0) Pause(SlowMs);
  ++Step;
}

static char Pattern(size_t i, size_t total) {
  return i + 1 == total ? '\n' : (char)('a' + i % 26);
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  exit(96);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (strcmp(option, "--args") == 0) {
      for (++i; i < argc; ++i) {
        WriteAll(0, argv[i], strlen(argv[i]));
        WriteAll(0, "\n", 1);
      }
      return 0;
    }
    if (i + 1 >= argc) return 95;
    const char* value = argv[++i];
    if (strcmp(option, "--sync") == 0) {
      SyncDir = value;
    } else if (strcmp(option, "--slow-ms") == 0) {
      SlowMs = atol(value);
    } else if (strcmp(option, "--pad") == 0) {
    } else if (strcmp(option, "--exit") == 0) {
      return atoi(value);
    } else if (strcmp(option, "--hex") == 0) {
      size_t length = strlen(value) / 2;
      char* bytes = malloc(length + 1);
      for (size_t k = 0; k < length; ++k) {
        bytes[k] = (char)(HexValue(value[2 * k]) * 16 + HexValue(value[2 * k + 1]));
      }
      WriteAll(0, bytes, length);
      free(bytes);
      StepDone();
    } else if (strcmp(option, "--counter") == 0) {
      char line[kCounterColumn + 32];
      memset(line, '.', kCounterColumn);
      int tail = snprintf(line + kCounterColumn, 32, "%s\n", value);
      WriteAll(0, line, kCounterColumn + (size_t)tail);
      StepDone();
    } else if (strcmp(option, "--fill") == 0 || strcmp(option, "--flood") == 0) {
      size_t total = (size_t)atol(value);
      size_t piece = strcmp(option, "--flood") == 0 ? 100 : total;
      char block[4096];
      for (size_t done = 0; done < total;) {
        size_t n = total - done < piece ? total - done : piece;
        if (n > sizeof block) n = sizeof block;
        for (size_t k = 0; k < n; ++k) block[k] = Pattern(done + k, total);
        WriteAll(0, block, n);
        done += n;
      }
      StepDone();
    } else if (strcmp(option, "--stderr") == 0) {
      WriteAll(1, value, strlen(value));
      WriteAll(1, "\n", 1);
      StepDone();
    } else {
      return 95;
    }
  }
  return 0;
}
