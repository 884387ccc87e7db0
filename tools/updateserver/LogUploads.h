#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvid::Tools {

// The bytes of the part called `name` in a "multipart/form-data" body whose Content-Type header is
// `contentType`; nothing when the body is no such form or has no such part.
std::optional<std::string> FormPart(std::string_view contentType, std::string_view body, std::string_view name);

// Keeps one uploaded log as a new file "log-N.dat" in `dir` (created when missing), never replacing one;
// the file, or nothing with the reason in `error`.
std::optional<std::filesystem::path> StoreLogUpload(const std::filesystem::path& dir, std::string_view bytes,
                                                    std::string& error);

}  // namespace Corvid::Tools
