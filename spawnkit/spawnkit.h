/*
 * spawnkit: start a console program with its output captured in a file, poll that output for a
 * progress counter, and read back the last eight chunks.
 *
 * Linux: libspawnkit.so. 32-bit Windows: spawnkit.dll with undecorated __stdcall exports.
 *
 * One run at a time, library-wide state, not thread-safe: call every function from one thread.
 * Nothing is printed and nothing is logged. Texts are NUL-terminated byte strings in the system's
 * ANSI code page; integers are 32-bit.
 *
 * Calling order for one run:
 *   ExecuteAndReturn                   start the program
 *   CheckRomburnStatus  (0..n times)   while it runs, and once more after it has ended
 *   GetLastReadBuffer   (index 0..7)   fetch the kept chunks
 *   CloseStatusHandle                  release the capture file
 * A caller that does not poll may skip the last three; the next ExecuteAndReturn (or unloading the
 * library) then releases the capture file of the previous run.
 *
 * Results: 0 means success. A positive value is a system error code (errno on Linux,
 * GetLastError() on Windows; on Windows the code is also left as the thread's last error).
 * -1 means nothing open or an invalid argument, as stated per function.
 */
#ifndef SPAWNKIT_SPAWNKIT_H
#define SPAWNKIT_SPAWNKIT_H

#include <stdint.h>

#if defined(_WIN32)
#define SPAWNKIT_CALL __stdcall
#ifdef SPAWNKIT_BUILDING
/* The .def file exports the undecorated names. */
#define SPAWNKIT_API
#else
#define SPAWNKIT_API __declspec(dllimport)
#endif
#else
#define SPAWNKIT_CALL
#define SPAWNKIT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Version of this interface; the four functions keep their names, arguments and meanings. */
#define SPAWNKIT_VERSION_MAJOR 1
#define SPAWNKIT_VERSION_MINOR 0
#define SPAWNKIT_VERSION_PATCH 0
#define SPAWNKIT_VERSION_STRING "1.0.0"

/* The library's file name, as a caller loading it at run time asks for it. */
#if defined(_WIN32)
#define SPAWNKIT_LIBRARY_NAME "spawnkit.dll"
#else
#define SPAWNKIT_LIBRARY_NAME "libspawnkit.so"
#endif

/*
 * Named results. Any other positive result is a system error code. Some values stand for more
 * than one meaning; each function below says which of them it gives.
 */
enum spawnkit_result {
  SPAWNKIT_OK = 0,            /* success */
  SPAWNKIT_NOTHING_OPEN = -1, /* CloseStatusHandle: no poll had opened the read handle */
  SPAWNKIT_BAD_ARGUMENT = -1, /* GetLastReadBuffer: index, buffer or size refused */
  SPAWNKIT_EMPTY_SLOT = 0,    /* GetLastReadBuffer: no chunk kept in that slot */
  SPAWNKIT_CLOSED = 1,        /* CloseStatusHandle: the read handle was closed */
  SPAWNKIT_CLOSE_FAILED = 0   /* CloseStatusHandle: the close call failed */
};

/* What ExecuteAndReturn leaves in *started. */
enum spawnkit_started { SPAWNKIT_STARTED = 0, SPAWNKIT_NOT_STARTED = -1 };

/* Base name of the capture file. */
#define SPAWNKIT_CAPTURE_NAME "SPAWNTMP.DAT"
/* Longest capture file path, in bytes, without the terminator. */
#define SPAWNKIT_MAX_PATH 255
/* Longest command line, in bytes, without the terminator. */
#define SPAWNKIT_MAX_COMMAND 1023
/* Most bytes one poll reads, and so the longest kept chunk. */
#define SPAWNKIT_CHUNK_SIZE 1024
/* Number of kept chunks. */
#define SPAWNKIT_KEPT_CHUNKS 8
/* Offset of the progress counter in a chunk; shorter chunks than COUNTER_MIN_CHUNK carry none. */
#define SPAWNKIT_COUNTER_OFFSET 68
#define SPAWNKIT_COUNTER_MIN_CHUNK 71

/*
 * Start commandLine with standard input, output and error all in the capture file, and return
 * at once.
 *
 * The capture file is `directory` + separator + "SPAWNTMP.DAT" ("\" on Windows, "/" on Linux). A
 * directory of one character gets no separator (so "." gives ".SPAWNTMP.DAT" in the current
 * directory), an empty directory gives "SPAWNTMP.DAT" in the current directory, and a longer one
 * that already ends in the separator gets no second one. An existing file of that name is replaced.
 *
 * The first word of commandLine names the program. Windows: CreateProcessA's search. Linux: the
 * line is split into words by the Windows C runtime's rules (blanks and tabs separate words, double
 * quotes group them, backslashes are literal unless they precede a double quote) and never passed
 * to a shell; a program word containing "/" is used as given, otherwise it is looked up in PATH.
 * The program runs in the caller's current directory with the caller's environment, in a console
 * (Windows) or process group (Linux) of its own.
 *
 * Every run first releases what the previous run still holds (read handle, capture file) and
 * clears the kept chunks and the percentage.
 *
 * On success: *processHandle is the process (Windows: a process handle the caller must close;
 * Linux: the process id of a direct child of the calling process, which the caller must reap with
 * waitpid), *started is 0, result 0.
 * On failure: *processHandle is 0, *started is -1, nothing is left running, and the result is:
 *   the system error code of creating the capture file or starting the program; a program that
 *   does not exist gives 2 on both platforms (ERROR_FILE_NOT_FOUND, ENOENT);
 *   a capture path longer than SPAWNKIT_MAX_PATH: refused, 206 (ERROR_FILENAME_EXCED_RANGE) or
 *   ENAMETOOLONG;
 *   a command line longer than SPAWNKIT_MAX_COMMAND: refused, not cut, 87
 *   (ERROR_INVALID_PARAMETER) or E2BIG;
 *   a NULL argument: 87 or EINVAL (out-values are written only when non-NULL).
 */
SPAWNKIT_API int32_t SPAWNKIT_CALL ExecuteAndReturn(const char* commandLine, const char* directory,
                                                    int32_t* processHandle, int32_t* started);

/*
 * Read what the program wrote since the previous poll (at most SPAWNKIT_CHUNK_SIZE bytes), keep it
 * as a chunk when it is not empty, and derive the progress percentage from it.
 *
 * The capture file stays readable until CloseStatusHandle even when the program has already ended,
 * so the final poll after the program's end gets its last output.
 *
 * Percentage: a chunk of at least 71 bytes whose text at offset 68 is a decimal number (blanks
 * and a sign before it allowed, at least two characters consumed from offset 68) gives a counter.
 * The first counter above 0 becomes the base; the percentage is (base - counter) * 100 / base,
 * truncated, always within 0..100 (a counter above the base gives 0). A counter of 0 before any
 * base has been seen carries no scale and leaves the percentage unchanged.
 *
 * Result 0: *percent holds the current percentage (the previous one when nothing new was read, no
 * counter was found, or the read failed). Otherwise the system error code of opening the capture
 * file (for example when no run has been started or it was closed), and *percent is not written.
 * A NULL percent: 87 or EINVAL.
 */
SPAWNKIT_API int32_t SPAWNKIT_CALL CheckRomburnStatus(int32_t* percent);

/*
 * Copy kept chunk `index` (0 the oldest of the last eight, 7 the newest when eight are kept).
 *
 * -1: index outside 0..7, buffer NULL or bufferSize below 1; buffer untouched.
 * 0: the slot is empty (fewer chunks kept, or its copy could not be allocated); buffer[0] is NUL.
 * Otherwise the chunk's full length (up to its first NUL byte), which may exceed bufferSize - 1:
 * the first bufferSize - 1 bytes of the chunk are copied, a shorter chunk is padded with NULs up
 * to that size, and buffer[bufferSize - 1] is always NUL.
 */
SPAWNKIT_API int32_t SPAWNKIT_CALL GetLastReadBuffer(char* buffer, int32_t bufferSize,
                                                     int32_t index);

/*
 * Close the read handle and remove the capture file. Kept chunks, percentage and capture path keep
 * their values until the next ExecuteAndReturn; a later poll fails to open the removed file.
 *
 * 1: closed. 0: the close call failed (the handle is given up all the same).
 * -1: no poll had opened the read handle (the capture file is released all the same).
 */
SPAWNKIT_API int32_t SPAWNKIT_CALL CloseStatusHandle(void);

#ifdef __cplusplus
}
#endif

#endif /* SPAWNKIT_SPAWNKIT_H */
