/* Platform-free part of spawnkit: capture path, kept chunks, progress counter, command words. */
#ifndef SPAWNKIT_CORE_H
#define SPAWNKIT_CORE_H

#include <stddef.h>
#include <stdint.h>

#include "spawnkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the capture path for `directory` with `separator` into the library-wide path.
   Returns 0, or -1 when it would exceed SPAWNKIT_MAX_PATH (the path is then left empty). */
int sk_set_capture_path(const char* directory, char separator);
const char* sk_capture_path(void);

/* Forgets the kept chunks, the base counter and the last percentage. */
void sk_reset_run(void);

/* Takes one read of `length` bytes (buffer has room for a terminator at buffer[length]): keeps
   it as a chunk when length > 0 and returns the percentage after it. */
int32_t sk_take_read(char* buffer, size_t length);

/* The percentage of the run so far. */
int32_t sk_last_percent(void);

/* GetLastReadBuffer's contract on the kept chunks. */
int32_t sk_copy_chunk(char* buffer, int32_t bufferSize, int32_t index);

/* Splits `line` into words by the Windows C runtime's start-up rules. `storage` must hold
   strlen(line) + 1 bytes and `words` strlen(line) / 2 + 2 pointers; the list ends with NULL.
   Returns the number of words. */
size_t sk_split_words(const char* line, char* storage, char** words);

#ifdef __cplusplus
}
#endif

#endif
