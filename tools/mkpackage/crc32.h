// CRC-32 with the reflected polynomial 0xEDB88320 (the checksum of zip and PNG), used to check a
// package's payload and every file in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mkpackage {

// Continues a running checksum; start with crc 0.
uint32_t Crc32(std::string_view data, uint32_t crc = 0);

}  // namespace mkpackage
