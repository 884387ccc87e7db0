#pragma once
#include <string>
#include <string_view>

namespace Corvid {

// MD5 of the bytes as lower-case hex; empty when the digest cannot be made.
std::string Md5Hex(std::string_view bytes);

}  // namespace Corvid
