/* Platform-free part of spawnkit. All state is library-wide: one run at a time, one thread. */
#include "spawnkit-core.h"

#include <stdlib.h>
#include <string.h>

static char CapturePath[SPAWNKIT_MAX_PATH + 1];
static uint32_t BaseCount;
static uint32_t LastPercent;
static char* ReadBuffers[SPAWNKIT_KEPT_CHUNKS];
static int ReadBufferCount;

int sk_set_capture_path(const char* directory, char separator) {
  static const char name[] = SPAWNKIT_CAPTURE_NAME;
  size_t dirLength = strlen(directory);
  /* A one-character directory such as "." is a prefix of the name, not a folder of its own. */
  int addSeparator = dirLength > 1 && directory[dirLength - 1] != separator;
  size_t total = dirLength + (addSeparator ? 1 : 0) + sizeof name - 1;
  CapturePath[0] = '\0';
  if (total > SPAWNKIT_MAX_PATH) return -1;
  memcpy(CapturePath, directory, dirLength);
  if (addSeparator) CapturePath[dirLength++] = separator;
  memcpy(CapturePath + dirLength, name, sizeof name);
  return 0;
}

const char* sk_capture_path(void) {
  return CapturePath;
}

void sk_reset_run(void) {
  for (int i = 0; i < SPAWNKIT_KEPT_CHUNKS; ++i) {
    free(ReadBuffers[i]);
    ReadBuffers[i] = NULL;
  }
  ReadBufferCount = 0;
  BaseCount = 0;
  LastPercent = 0;
}

int32_t sk_last_percent(void) {
  return (int32_t)LastPercent;
}

static void KeepChunk(const char* text) {
  if (ReadBufferCount == SPAWNKIT_KEPT_CHUNKS) {
    free(ReadBuffers[0]);
    memmove(ReadBuffers, ReadBuffers + 1, (SPAWNKIT_KEPT_CHUNKS - 1) * sizeof ReadBuffers[0]);
    ReadBuffers[SPAWNKIT_KEPT_CHUNKS - 1] = NULL;
    --ReadBufferCount;
  }
  size_t length = strlen(text);
  char* copy = malloc(length + 1);
  /* A failed copy still takes its slot, which then reads as empty. */
  if (copy) memcpy(copy, text, length + 1);
  ReadBuffers[ReadBufferCount++] = copy;
}

static int IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* Reads the counter at the fixed column the way an unsigned base-10 conversion would (blanks and
   a sign first, saturating at the 32-bit maximum). Fewer than two characters taken from the
   column means no counter: a lone digit is not trusted. */
static int ParseCounter(const char* text, uint32_t* value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  int negative = 0;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (uint64_t)(*p - '0');
    if (number > UINT32_MAX) number = UINT32_MAX + (uint64_t)1;
  }
  if (p - text < 2) return 0;
  /* As the C library's 32-bit unsigned conversion does: a number out of range reads as the
     largest value whatever its sign; one in range is negated modulo 2^32. */
  if (number > UINT32_MAX) {
    *value = UINT32_MAX;
    return 1;
  }
  *value = negative ? (uint32_t)(0u - (uint32_t)number) : (uint32_t)number;
  return 1;
}

int32_t sk_take_read(char* buffer, size_t length) {
  buffer[length] = '\0';
  if (length > 0) KeepChunk(buffer);
  uint32_t counter;
  if (length < SPAWNKIT_COUNTER_MIN_CHUNK ||
      !ParseCounter(buffer + SPAWNKIT_COUNTER_OFFSET, &counter)) {
    return (int32_t)LastPercent;
  }
  if (BaseCount == 0) {
    if (counter == 0) return (int32_t)LastPercent;
    BaseCount = counter;
  }
  /* The progress bar takes 0..100 only: a counter above the base means no progress, and the
     product is formed in 64 bits so a large base cannot wrap. */
  uint32_t left = counter > BaseCount ? BaseCount : counter;
  LastPercent = (uint32_t)((uint64_t)(BaseCount - left) * 100u / BaseCount);
  return (int32_t)LastPercent;
}

int32_t sk_copy_chunk(char* buffer, int32_t bufferSize, int32_t index) {
  if (index < 0 || index >= SPAWNKIT_KEPT_CHUNKS || buffer == NULL || bufferSize < 1)
    return SPAWNKIT_BAD_ARGUMENT;
  const char* chunk = index < ReadBufferCount ? ReadBuffers[index] : NULL;
  if (chunk == NULL) {
    buffer[0] = '\0';
    return SPAWNKIT_EMPTY_SLOT;
  }
  size_t length = strlen(chunk);
  size_t room = (size_t)bufferSize - 1;
  size_t copied = length < room ? length : room;
  memcpy(buffer, chunk, copied);
  memset(buffer + copied, 0, room - copied + 1);
  return (int32_t)length;
}

size_t sk_split_words(const char* line, char* storage, char** words) {
  const char* p = line;
  char* out = storage;
  size_t count = 0;

  /* The program word: quotes group, backslashes are plain path characters. */
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') {
    words[count++] = out;
    int quoted = 0;
    for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
      if (*p == '"') {
        quoted = !quoted;
      } else {
        *out++ = *p;
      }
    }
    *out++ = '\0';
  }

  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    words[count++] = out;
    int quoted = 0;
    for (;;) {
      int copy = 1;
      size_t slashes = 0;
      while (*p == '\\') {
        ++p;
        ++slashes;
      }
      if (*p == '"') {
        /* 2n backslashes and a quote: n backslashes, quote toggles grouping;
           2n+1 backslashes and a quote: n backslashes and a literal quote. */
        if (slashes % 2 == 0) {
          if (quoted && p[1] == '"') {
            ++p;
          } else {
            copy = 0;
            quoted = !quoted;
          }
        }
        slashes /= 2;
      }
      while (slashes-- > 0) *out++ = '\\';
      if (*p == '\0' || (!quoted && (*p == ' ' || *p == '\t'))) break;
      if (copy) *out++ = *p;
      ++p;
    }
    *out++ = '\0';
  }
  words[count] = NULL;
  return count;
}
