#pragma once
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/integration/CorvidProcess.h"

namespace corvid::test {

// A private copy of the shell-app fixture that a test may change.
class PackageCopy {
 public:
  PackageCopy() {
    std::filesystem::copy(FixturePath("shell-app"), m_dir / "app", std::filesystem::copy_options::recursive);
  }
  std::filesystem::path root() const { return m_dir / "app"; }
  std::filesystem::path data() const { return m_dir / "data"; }
  // The fixture's scripts are loose .lua files, read through `corvid run --scripts`.
  std::filesystem::path scripts() const { return root() / "lua"; }
  std::filesystem::path Script(std::string_view module) const { return scripts() / (std::string(module) + ".lua"); }
  void SetScript(std::string_view module, std::string_view text) const { WriteFile(Script(module), text); }
  RunResult Run(std::vector<std::string> extra) const {
    extra.insert(extra.begin(), {"--scripts", scripts().string()});
    return RunPackage(root(), data(), extra);
  }

 private:
  TempDir m_dir;
};

inline void ExpectEveryLinePrefixed(const RunResult& r) {
  static const std::regex prefix(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\[(Log|Warn|Error|Exception)\])");
  for (const auto& line : r.OutLines()) EXPECT_TRUE(std::regex_search(line, prefix)) << "unprefixed line: " << line;
}

// The index of the only stdout line that contains the text; -1 (and a failure) when not exactly one.
inline int LineOf(const RunResult& r, std::string_view text) {
  const auto lines = r.OutLines();
  int found = -1;
  int count = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) {
      found = static_cast<int>(i);
      ++count;
    }
  EXPECT_EQ(count, 1) << "lines with '" << text << "' in:\n" << r.out;
  return count == 1 ? found : -1;
}

}  // namespace corvid::test
