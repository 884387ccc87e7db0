#pragma once
#include <filesystem>
#include <string>

namespace kiln {

struct AppPackage;

// The app's directories and identity, as the platform reports them.
class Application {
 public:
  Application(const AppPackage* package, std::filesystem::path persistentData, std::filesystem::path cache);

  // The app package (read-only content).
  const std::string& dataPath() const { return m_dataPath; }
  // Writable, kept between runs.
  const std::string& persistentDataPath() const { return m_persistentDataPath; }
  const std::string& temporaryCachePath() const { return m_temporaryCachePath; }
  // The packaged content directory: <package>/StreamingAssets.
  const std::string& streamingAssetsPath() const { return m_streamingAssetsPath; }
  const std::string& platform() const { return m_platform; }
  const std::string& version() const { return m_version; }
  const std::string& productName() const { return m_productName; }
  bool isMobilePlatform() const { return m_platform == "Android" || m_platform == "IPhonePlayer"; }

 private:
  std::string m_dataPath, m_persistentDataPath, m_temporaryCachePath, m_streamingAssetsPath;
  std::string m_platform, m_version, m_productName;
};

}  // namespace kiln
