// The flash tool's output read by read: each read is kept in the eight-chunk history and the
// progress percentage follows the counter at its fixed column. Compared with a model that reads
// the counter as the C library's 32-bit unsigned long conversion in base 10 does.
//
// Input: records of a length byte pair (little-endian, up to the chunk size) and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "spawnkit/spawnkit-core.h"

namespace {

// strtoul's reading with a 32-bit result: blanks, a sign, digits; a magnitude beyond the range
// gives the maximum whatever the sign, a negative one in range is negated. *consumed counts the
// characters taken (0 when there is no digit).
uint32_t UnsignedLong32(const char* text, size_t* consumed) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') {
    *consumed = 0;
    return 0;
  }
  uint64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    if (magnitude > UINT32_MAX) magnitude = UINT32_MAX + uint64_t{1};
  }
  *consumed = static_cast<size_t>(p - text);
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  return negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sk_reset_run();
  FUZZ_CHECK(sk_last_percent() == 0);
  uint32_t base = 0, percent = 0;
  std::deque<std::string> kept;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = (data[at] | (data[at + 1] << 8)) % (SPAWNKIT_CHUNK_SIZE + 1);
    at += 2;
    if (length > size - at) length = size - at;
    // Exactly the read plus its terminator, so a read past either shows.
    std::vector<char> buffer(length + 1);
    if (length > 0) memcpy(buffer.data(), data + at, length);
    at += length;

    if (length > 0) {
      kept.emplace_back(buffer.data(), strnlen(buffer.data(), length));
      if (kept.size() > SPAWNKIT_KEPT_CHUNKS) kept.pop_front();
    }
    size_t consumed = 0;
    uint32_t counter = 0;
    if (length >= SPAWNKIT_COUNTER_MIN_CHUNK) {
      std::string column(buffer.data() + SPAWNKIT_COUNTER_OFFSET, length - SPAWNKIT_COUNTER_OFFSET);
      counter = UnsignedLong32(column.c_str(), &consumed);
    }
    if (consumed >= 2 && (base != 0 || counter != 0)) {
      if (base == 0) base = counter;
      uint32_t left = counter > base ? base : counter;
      percent = static_cast<uint32_t>(uint64_t{base - left} * 100 / base);
    }

    int32_t reported = sk_take_read(buffer.data(), length);
    FUZZ_CHECK(reported >= 0 && reported <= 100);
    FUZZ_CHECK(static_cast<uint32_t>(reported) == percent);
    FUZZ_CHECK(sk_last_percent() == reported);
  }

  for (int32_t index = -1; index <= SPAWNKIT_KEPT_CHUNKS; ++index) {
    int32_t size32 = size > 0 ? data[static_cast<size_t>(index + 1) % size] % 80 : 1;
    std::vector<char> out(static_cast<size_t>(size32 > 0 ? size32 : 1), 'x');
    int32_t length = sk_copy_chunk(size32 > 0 ? out.data() : nullptr, size32, index);
    if (index < 0 || index >= SPAWNKIT_KEPT_CHUNKS || size32 < 1) {
      FUZZ_CHECK(length == -1);
      continue;
    }
    if (static_cast<size_t>(index) >= kept.size()) {
      // An empty slot: a terminator in the first byte.
      FUZZ_CHECK(length == 0 && out[0] == '\0');
      continue;
    }
    // The chunk's start, NUL-filled up to the last byte, and its full length.
    const std::string& chunk = kept[index];
    const size_t room = out.size() - 1;
    FUZZ_CHECK(length == static_cast<int32_t>(chunk.size()));
    size_t copied = chunk.size() < room ? chunk.size() : room;
    FUZZ_CHECK(memcmp(out.data(), chunk.data(), copied) == 0);
    for (size_t i = copied; i < room; ++i) FUZZ_CHECK(out[i] == '\0');
    FUZZ_CHECK(out[room] == 'x' || out[room] == '\0');
  }
  sk_reset_run();
  return 0;
}
