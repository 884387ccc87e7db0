#pragma once
#include <cstddef>
#include <cstdint>

namespace Strata {

// The arithmetic of the CRC-32 that zlib computes, without any reading of files.
namespace Crc32Sum {

// Continues `crc` over the bytes: folded with carry-less multiplies 256 bytes at a time where the
// processor has 512-bit ones, else by libdeflate.
uint32_t Update(uint32_t crc, const void* data, size_t size);
// The CRC of A followed by B from the CRC of A, the CRC of B and B's length.
uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

}  // namespace Crc32Sum

}  // namespace Strata
