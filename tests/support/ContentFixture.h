#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/ShellRegistration.h"
#include "engine/Engine.h"
#include "strata/InitializeVersions.h"
#include "strata/Versions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/pack/Pack.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {

// A packed app with the package's manifest in use, and its server folder served on loopback:
//   config  (packaged)              Assets/Config/config.xml, Assets/Config/rules.json
//   ui      (server only, -> config) Assets/UI/Login.prefab (main), Assets/UI/Icons/close.png
//   scenes  (packaged, -> config)   Assets/Scenes/Hall.kiln, Assets/Scenes/Room.kiln, Assets/Scenes/Side.kiln
//   raw     (server only)           Assets/Raw/table.bytes
//   audio   (packaged)              the files of `audioFiles`, when a test sets any before Open
class ContentFixture : public ::testing::Test {
 protected:
  // Packs, serves and initialises; binaryMode puts the packaged bundles into data.bin.
  void Open(bool binaryMode = false, Corvid::Tools::UpdateServerOptions serverOptions = {}) {
    // The server comes first: the local configuration names its address.
    std::filesystem::create_directories(dir / "out/server");
    std::string error;
    ASSERT_TRUE(server.Start(dir / "out/server", serverOptions, error)) << error;
    WriteProject();
    WriteFile(dir / "groups.json", std::string(R"({"version": "1.0.0", "binaryMode": )") +
                                       (binaryMode ? "true" : "false") + R"(, "manifests": [
      {"name": "hall", "version": 3, "packaged": true, "bundles": [
        {"name": "config", "assets": ["Assets/Config/**"]},
        {"name": "ui", "assets": ["Assets/UI/**"], "main": "Assets/UI/Login.prefab", "dependencies": ["config"],
         "packaged": false},
        {"name": "scenes", "assets": ["Assets/Scenes/**"], "dependencies": ["config"]},
        {"name": "raw", "assets": ["Assets/Raw/**"], "packaged": false})" +
                                       (audioFiles.empty() ? "" : R"(,
        {"name": "audio", "assets": ["Assets/Audio/**"]})") + "]}]}");
    const std::string packed = Corvid::Pack::PackContent(
        {.assets = dir / "project", .groups = dir / "groups.json", .out = dir / "out"});
    ASSERT_EQ(packed, "");
    std::filesystem::copy(dir / "out/app", dir / "app", std::filesystem::copy_options::recursive);
    WriteFile(dir / "app/app.json",
              R"({"name": "p", "version": "1.0.0", "versionCode": 1, "platform": "Android", "scenes": ["Main"]})");
    WriteFile(dir / "app/Scenes/Main.kiln", R"({"name": "Main", "nodes": [{"name": "MainRoot"}]})");

    Corvid::RegisterShell();
    auto options = VirtualClock(10, dir / "app");
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    auto initialize = Strata::Versions::InitializeAsync();
    ASSERT_TRUE(RunUntil([&] { return initialize->isDone(); })) << log.Dump();
    ASSERT_EQ(initialize->error, "");
    Strata::Versions::DownloadURL = ServerUrl() + "/";
  }

  // Frames, with short real pauses for the worker threads, until the condition holds.
  bool RunUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return condition();
    });
  }
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) engine->RunFrame();
  }

  std::filesystem::path Downloaded(const std::string& bundleName) const;
  // The bundle's file name (name + "_" + hash) as the manifest lists it.
  static std::string FileOf(const std::string& bundleName) {
    return Strata::Versions::GetBundle(bundleName)->nameWithAppendHash;
  }
  uint64_t Requests(const std::string& bundleName) const {
    return server.Stats("/Android/" + FileOf(bundleName)).requests;
  }

  std::string ServerUrl() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

  // Set before Open: the local configuration names the test server as the update server.
  bool selfUrl = false;
  // Set before Open: file name under Assets/Audio/ -> bytes, packed into a bundle of their own.
  std::map<std::string, std::string> audioFiles;
  LogCapture log;
  TempDir dir;
  Corvid::Tools::UpdateServer server;
  std::unique_ptr<kiln::Engine> engine;

 private:
  void WriteProject() const {
    WriteFile(dir / "project/Assets/Config/config.xml",
              selfUrl ? R"(<config><SelfUrl url=")" + ServerUrl() + R"("/></config>)" : std::string("<config/>"));
    WriteFile(dir / "project/Assets/Config/rules.json", R"({"rules": 1})");
    WriteFile(dir / "project/Assets/UI/Login.prefab",
              R"({"name": "Login", "children": [{"name": "Title"}]})");
    WriteFile(dir / "project/Assets/UI/Icons/close.png", "\x89PNG\r\n\x1a\nclose");
    for (const char* scene : {"Hall", "Room", "Side"})
      WriteFile(dir / "project/Assets/Scenes" / (std::string(scene) + ".kiln"),
                std::string(R"({"name": "ignored", "nodes": [{"name": ")") + scene + R"(Root"}]})");
    WriteFile(dir / "project/Assets/Raw/table.bytes", std::string(3000, 'r'));
    for (const auto& [name, bytes] : audioFiles) WriteFile(dir / "project/Assets/Audio" / name, bytes);
  }
};

inline std::filesystem::path ContentFixture::Downloaded(const std::string& bundleName) const {
  return Strata::Versions::GetDownloadDataPath(FileOf(bundleName));
}

}  // namespace corvid::test
