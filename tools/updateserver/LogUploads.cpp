/*
 * Takes one named part out of a multipart form body and stores uploaded bytes as a new numbered
 * file. The two functions share no state: a caller passes what FormPart returns to StoreLogUpload.
 * Parsing works on views into the caller's text and copies just the value it returns.
 */
#include "tools/updateserver/LogUploads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace Corvid::Tools {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value of parameter `key` in a header value such as `form-data; name="a"; filename="b"`.
std::optional<std::string> Parameter(std::string_view value, std::string_view key) {
  // The search starts at the first semicolon, so the leading value such as "form-data" is skipped.
  size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = value.substr(at + 1);
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // A parameter without "=" runs on into the next one and so matches no key; the loop then tries
    // again from the next semicolon.
    if (EqualNoCase(Trim(rest.substr(0, eq)), key)) {
      rest = Trim(rest.substr(eq + 1));
      // A quoted value ends at the next quote, so it may hold semicolons. Backslashes are kept as
      // they are.
      if (rest.starts_with('"')) {
        const size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(1, close - 1));
      }
      return std::string(Trim(rest.substr(0, rest.find(';'))));
    }
    at = value.find(';', at + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FormPart(std::string_view contentType, std::string_view body, std::string_view name) {
  const size_t semicolon = contentType.find(';');
  if (!EqualNoCase(Trim(contentType.substr(0, semicolon)), "multipart/form-data")) return std::nullopt;
  const auto boundary = Parameter(contentType, "boundary");
  if (!boundary || boundary->empty()) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  // The body has to open with the delimiter; text before the first part is not accepted.
  if (!body.starts_with(delimiter)) return std::nullopt;
  size_t at = delimiter.size();
  // A line break after the delimiter means another part follows; the closing delimiter has "--"
  // there and ends the loop.
  while (body.substr(at, 2) == "\r\n") {
    // Searching from the line break itself also finds the end of a part that has no headers.
    const size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    // Starting right at the content lets an empty part match: contentEnd then equals headersEnd +
    // 4 and the length is 0.
    const size_t contentEnd = body.find("\r\n" + delimiter, headersEnd + 4);
    if (contentEnd == std::string_view::npos) return std::nullopt;
    std::optional<std::string> partName;
    for (size_t line = at + 2; line < headersEnd;) {
      size_t end = body.find("\r\n", line);
      if (end == std::string_view::npos || end > headersEnd) end = headersEnd;
      const std::string_view header = body.substr(line, end - line);
      const size_t colon = header.find(':');
      if (colon != std::string_view::npos && EqualNoCase(Trim(header.substr(0, colon)), "content-disposition"))
        partName = Parameter(header.substr(colon + 1), "name");
      line = end + 2;
    }
    // A part without a name leaves partName empty, which equals no name. The first match wins.
    if (partName == name) return std::string(body.substr(headersEnd + 4, contentEnd - headersEnd - 4));
    // Moves past the line break and the delimiter, to the two characters that the loop condition
    // tests.
    at = contentEnd + 2 + delimiter.size();
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> StoreLogUpload(const std::filesystem::path& dir, std::string_view bytes,
                                                    std::string& error) {
  std::error_code ec;
  // A failure here is not checked, because the open below then fails and supplies the reason.
  std::filesystem::create_directories(dir, ec);
  for (int n = 1; n < 1000000; ++n) {
    const std::filesystem::path file = dir / ("log-" + std::to_string(n) + ".dat");
    // O_EXCL tests and creates in one step, so two uploads at once cannot get the same number; the
    // loser moves on to the next.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      const ssize_t w = ::write(fd, data, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      data += w;
      left -= static_cast<size_t>(w);
    }
    // close can report a late write error, so it counts towards success. It is skipped when bytes
    // are left, and the line after the return closes the file in that case.
    const bool ok = left == 0 && ::close(fd) == 0;
    if (ok) return file;
    if (left != 0) ::close(fd);
    // Removes the incomplete file so that it cannot pass for a whole log.
    std::filesystem::remove(file, ec);
    break;
  }
  error = dir.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace Corvid::Tools
