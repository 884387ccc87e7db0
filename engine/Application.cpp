#include "engine/Application.h"

#include <stdexcept>

#include "engine/AppPackage.h"

namespace kiln {

namespace {

// Absolute, normalized, '/'-separated, without a trailing slash.
std::string Normalize(const std::filesystem::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  std::string text = (ec ? path : absolute).lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string Writable(std::filesystem::path path, const std::filesystem::path& fallback) {
  if (path.empty()) path = fallback;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw std::runtime_error("application: cannot create directory " + path.generic_string() + ": " + ec.message());
  return Normalize(path);
}

// Per-app folders under the system's temporary directory, so apps (and test runs of different apps) never share.
std::filesystem::path DefaultRoot(const AppPackage* package) {
  std::string name = package && !package->name.empty() ? package->name : "kiln";
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
  if (name == "." || name == "..") name = "kiln";
  return std::filesystem::temp_directory_path() / "corvid" / name;
}

}  // namespace

Application::Application(const AppPackage* package, std::filesystem::path persistentData, std::filesystem::path cache) {
  const AppPackage defaults;
  const AppPackage& app = package ? *package : defaults;
  if (package) {
    m_dataPath = Normalize(package->root);
    m_streamingAssetsPath = Normalize(package->root / "StreamingAssets");
  }
  // A client given its own data folder gets its own cache too: clients of one app side by side (a fleet of
  // headless bots, parallel test runs) would otherwise write the same temporary files.
  if (cache.empty() && !persistentData.empty()) cache = persistentData / "Cache";
  const bool needDefault = persistentData.empty() || cache.empty();
  const auto root = needDefault ? DefaultRoot(package) : std::filesystem::path();
  m_persistentDataPath = Writable(std::move(persistentData), root / "PersistentData");
  m_temporaryCachePath = Writable(std::move(cache), root / "Cache");
  m_platform = app.platform;
  m_version = app.version;
  m_productName = app.name;
}

}  // namespace kiln
