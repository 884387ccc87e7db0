#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// The app package's app.json: what the package is and which built-in scenes it has.
struct AppPackage {
  std::filesystem::path root;
  std::string name;
  std::string version;
  int versionCode = 0;
  std::string platform = "Android";  // the phone platform the package stands for
  int screenWidth = 1280, screenHeight = 720;
  std::vector<std::string> scenes;  // build list; the first one is started

  // Reads <root>/app.json; throws std::runtime_error with one clear line when missing or malformed.
  static AppPackage Load(const std::filesystem::path& root);
  // The same from the text of an app.json; root names the package in errors.
  static AppPackage Parse(std::string_view json, const std::filesystem::path& root);
  std::filesystem::path ScenePath(const std::string& scene) const { return root / "Scenes" / (scene + ".kiln"); }
  int BuildIndex(const std::string& scene) const;
};

}  // namespace kiln
