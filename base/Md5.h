#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvid {

// MD5 of the bytes as lower-case hex; empty when the digest cannot be made.
std::string Md5Hex(std::string_view bytes);
// MD5 of a file's bytes, read in pieces; none, with the reason in `error`, when it cannot be read.
std::optional<std::string> Md5FileHex(const std::filesystem::path& file, std::string& error);
// Two lower-case hex digits a byte.
std::string HexOf(std::string_view bytes);

}  // namespace Corvid
