#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvid::Pack {

// What `corvid pack` reads: docs/pack.md describes the grouping file and the output layout.
struct PackOptions {
  std::filesystem::path assets;   // the project folder; asset paths are relative to it ("Assets/UI/a.png")
  std::filesystem::path groups;   // the grouping file
  std::filesystem::path out;      // gets app/ (the app package parts) and server/<Platform>/
  std::filesystem::path scripts;  // optional: a folder of .lua files
  std::string platform;           // overrides the grouping file's platform
};

// The grouping file in memory, checked.
struct BundleGroup {
  std::string name;
  std::vector<std::string> patterns;
  std::string main;                // the main asset, empty: the first in path order
  std::vector<std::string> dependencies;
  std::string nameWithAppendHash;  // empty: name + "_" + the content hash
  bool packaged = false;
  bool scripts = false;            // holds the script tree instead of matched assets
};

struct ManifestGroup {
  std::string name;  // the file name as listed
  int32_t version = 0;
  std::string appVersion;
  bool packaged = false;
  bool served = true;
  std::vector<BundleGroup> bundles;
};

struct UnpackGroup {
  std::string file;
  std::string manifest;
  std::vector<std::string> bundles;
  bool packaged = false;
};

struct Groups {
  std::string version;  // the app's content version
  std::string platform = "Android";
  bool binaryMode = false;
  bool offlineMode = false;
  bool simulationMode = false;
  std::vector<ManifestGroup> manifests;
  std::vector<UnpackGroup> unpacks;
};

// Parses and checks the grouping file's text; the fault names the member, empty on success.
[[nodiscard]] std::string ParseGroups(std::string_view json, Groups& out);

// "**" matches across "/", "*" and "?" within one path part; everything else matches itself.
bool GlobMatch(std::string_view pattern, std::string_view path);

// Builds every output in a staging folder under `out` and moves the files into place only when all of them
// were written, so bad input leaves the output folder as it was. `written` gets each file's path relative
// to `out` as it is moved; `built` gets the count of bundles built so far and their total after each one.
// Returns the fault, empty on success.
[[nodiscard]] std::string PackContent(const PackOptions& options,
                                      const std::function<void(const std::string&)>& written = {},
                                      const std::function<void(size_t, size_t)>& built = {});

}  // namespace Corvid::Pack
