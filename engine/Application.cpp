#include "engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/AppPackage.h"
#include "engine/LogOutput.h"

extern char** environ;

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

std::string Writable(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw std::runtime_error("application: cannot create directory " + path.generic_string() + ": " + ec.message());
  return Normalize(path);
}

std::string FolderName(const AppPackage* package) {
  std::string name = package && !package->name.empty() ? package->name : "kiln";
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
  if (name == "." || name == "..") name = "kiln";
  return name;
}

// A base directory as the XDG base directories say: the variable when it holds an absolute path, else the
// default under the home folder; without a home, the same place under the system's temporary directory.
std::filesystem::path BaseDirectory(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return (home && home[0] == '/' ? std::filesystem::path(home) : std::filesystem::temp_directory_path()) / underHome;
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
  // Per app, so that apps (and test runs of different apps) never share.
  const std::filesystem::path appFolder = std::filesystem::path("corvid") / FolderName(package);
  if (persistentData.empty()) persistentData = BaseDirectory("XDG_DATA_HOME", ".local/share") / appFolder;
  if (cache.empty()) cache = BaseDirectory("XDG_CACHE_HOME", ".cache") / appFolder;
  m_persistentDataPath = Writable(std::move(persistentData));
  m_temporaryCachePath = Writable(std::move(cache));
  m_platform = app.platform;
  m_version = app.version;
  m_productName = app.name;
}

void Application::OpenURL(const std::string& url) {
  m_openedURLs.push_back(url);
  if (!m_opensURLs) return;
  // The address is one argument of the program, never a command line: nothing in it is interpreted.
  std::vector<char*> argv{m_urlOpener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  if (const int error = posix_spawnp(&child, m_urlOpener.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
    LogOutput::Instance().Log(LogLevel::Warning, "OpenURL: cannot start " + m_urlOpener + ": " + std::strerror(error));
    return;
  }
  m_launchedURLs.push_back(url);
  // Reaped when it ends, whenever that is: the frame never waits for a browser.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace kiln
