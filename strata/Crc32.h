#pragma once
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string_view>

namespace Strata {

// CRC-32 as zlib computes it (IEEE 802.3, reflected, preset and complemented). `crc` continues an
// earlier result, so a file can be summed block by block.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
// The rest of the stream, read in large blocks.
uint32_t Crc32OfStream(std::istream& stream);
// 0 when the file does not exist or cannot be read.
uint32_t Crc32OfFile(const std::filesystem::path& file);
// The same for a file already open, read from its start to its end; `length` is the number of bytes summed.
uint32_t Crc32OfOpenFile(int fd, int64_t& length);
// The same for an open regular file, on the calling thread alone: for callers that keep the helper
// thread busy with work of their own.
uint32_t Crc32OfRegularFile(int fd, int64_t& length);

}  // namespace Strata
