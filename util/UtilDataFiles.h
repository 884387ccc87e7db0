#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// The data directory's files that scripts name, shared by the Util operations that write them.
namespace Corvid::detail {

// The file's path once resolved, when it lies inside the persistent data directory; a ScriptError starting
// with `failure` otherwise (scripts are downloaded content).
std::filesystem::path InsideData(const std::string& name, const std::string& failure);
// Replaces the file's whole content durably: a kill at any moment leaves the old bytes or the new ones.
// Throws std::system_error.
void ReplaceDurably(const std::filesystem::path& target, std::string_view bytes);

}  // namespace Corvid::detail
