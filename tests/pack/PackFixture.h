#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/TestFiles.h"
#include "tools/pack/Pack.h"

namespace corvid::test {

// Every file under the folder by relative path, with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = ReadBytes(entry.path());
  return files;
}

// A small project: a few assets of several folders and a script folder, packed into out/.
class PackFixture : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "project/Assets/UI/Login.prefab", R"({"name": "Login"})");
    WriteFile(dir / "project/Assets/UI/Icons/close.png", "\x89PNG\r\n\x1a\nclose");
    WriteFile(dir / "project/Assets/Config/config.xml", "<config/>");
    WriteFile(dir / "project/Assets/Other/readme.txt", "read me");
    WriteFile(dir / "lua/Main.lua", "return 'main'");
    WriteFile(dir / "lua/A/Main.lua", "return 'a main'");
    WriteFile(dir / "lua/Logic/Hall.lua", "return 'hall'");
    WriteFile(dir / "lua/notes.md", "not a script");
  }

  // "base" is packaged and served: config and lua ship in the app, ui only on the server; the catch-all
  // "rest" comes last so the specific bundles keep their assets. "extra" is served only.
  static std::string Groups(bool binaryMode) {
    return std::string(R"({"version": "2.0.0", "binaryMode": )") + (binaryMode ? "true" : "false") + R"(,
      "manifests": [
        {"name": "base", "version": 7, "packaged": true, "bundles": [
          {"name": "config", "assets": ["Assets/Config/**"]},
          {"name": "ui", "assets": ["Assets/UI/**"], "main": "Assets/UI/Login.prefab",
           "dependencies": ["config"], "packaged": false},
          {"name": "rest", "assets": ["Assets/**"], "dependencies": ["ui", "config"]},
          {"name": "lua", "scripts": true}]},
        {"name": "extra_5", "version": 2, "appVersion": "1.9", "bundles": [
          {"name": "icons", "assets": ["Assets/UI/Icons/*.png"], "nameWithAppendHash": "icons_fixed"}]}],
      "unpack": [{"file": "ui.unpack", "manifest": "base", "bundles": ["ui", "config"]}]})";
  }

  std::string Pack(const std::string& groups, const std::filesystem::path& out, bool scripts = true) {
    WriteFile(dir / "groups.json", groups);
    Corvid::Pack::PackOptions options{.assets = dir / "project", .groups = dir / "groups.json", .out = out};
    if (scripts) options.scripts = dir / "lua";
    return Corvid::Pack::PackContent(options);
  }

  TempDir dir;
  std::filesystem::path out = dir / "out";
  std::filesystem::path served = dir / "out/server/Android";
  std::filesystem::path packaged = dir / "out/app/StreamingAssets/Bundles";
};

}  // namespace corvid::test
