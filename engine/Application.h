#pragma once
#include <filesystem>
#include <string>
#include <vector>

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

  // Asks the platform to open the address (normally in the system browser). Every address is recorded; it
  // is handed to `xdg-open` (as one argument, no shell) only while opening is switched on, which it is not
  // by default: a headless client or a test must not start browsers.
  void OpenURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
  // Those of them handed to the opener (started, not necessarily shown).
  const std::vector<std::string>& launchedURLs() const { return m_launchedURLs; }
  bool opensURLs() const { return m_opensURLs; }
  void SetOpensURLs(bool opens) { m_opensURLs = opens; }
  // The program that opens addresses; a test may put its own in.
  void SetURLOpener(std::string program) { m_urlOpener = std::move(program); }

 private:
  std::string m_dataPath, m_persistentDataPath, m_temporaryCachePath, m_streamingAssetsPath;
  std::string m_platform, m_version, m_productName;
  std::vector<std::string> m_openedURLs, m_launchedURLs;
  bool m_opensURLs = false;
  std::string m_urlOpener = "xdg-open";
};

}  // namespace kiln
