#pragma once
#include "tests/support/TestFiles.h"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvid::test {

struct RunResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;
  // Lines of stdout that contain the text.
  size_t Count(std::string_view text) const;
};

// Runs the corvid binary with the arguments; stdout and stderr are read to the end.
RunResult RunCorvid(const std::vector<std::string>& args);

// `corvid run --content <package> --data <data> --clock virtual <extra...>`.
RunResult RunPackage(const std::filesystem::path& package, const std::filesystem::path& data,
                     const std::vector<std::string>& extra);

}  // namespace corvid::test
