/*
 * Computes MD5 digests through OpenSSL and returns them as hex text. A buffer is hashed in one
 * call, while a file is fed piece by piece into a digest context, so memory use does not grow with
 * the file's size. Both paths end in HexOf.
 */
#include "base/Md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace Corvid {

std::string HexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
    // index outside kHex; 0xAF gives "af".
    const auto b = static_cast<unsigned char>(c);
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::optional<std::string> Md5FileHex(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error = file.string() + ": it is a directory";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    error = "the digest cannot be made";
    return std::nullopt;
  }
  std::vector<char> piece(1 << 16);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets eof and fail, yet gcount still tells how many
    // bytes arrived, so they are hashed before the loop ends.
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = file.string() + ": a read failed";
    return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
    error = "the digest cannot be made";
    return std::nullopt;
  }
  return HexOf(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace Corvid
