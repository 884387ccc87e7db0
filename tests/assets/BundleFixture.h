#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/AssetBundle.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "tests/assets/BundleFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WaitFor.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {

// An engine on the virtual clock with its data and cache folders in the test's directory, a behaviour to
// run frame tasks on, and the update server serving dir/served on loopback (kStalled is never answered).
class BundleFixture : public ::testing::Test {
 protected:
  static constexpr const char* kStalled = "/stalled.kiln3d";
  void SetUp() override { Start({.stall = {kStalled}}); }
  void TearDown() override {
    engine.reset();
    // Bundles the test opened itself belong to the process's list until unloaded.
    kiln::AssetBundle::UnloadAllAssetBundles(true);
    kiln::AssetBundle::UnloadUnusedAssets();
  }
  void Start(const Corvid::Tools::UpdateServerOptions& serverOptions) {
    std::filesystem::create_directories(dir / "served");
    std::string error;
    ASSERT_TRUE(server.Start(dir / "served", serverOptions, error)) << error;
    auto options = VirtualClock(10);
    options.persistentData = dir / "data";
    options.cache = dir / "cache";
    engine = std::make_unique<kiln::Engine>(options);
    host = kiln::Node::Create("Host")->AddComponent<kiln::Behaviour>();
  }

  // Frames, with short real pauses for the worker threads, until the condition holds.
  bool RunUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return condition();
    });
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  uint64_t Requests(const std::string& path) const { return server.Stats(path).requests; }
  // Where fetched bundles wait to be opened.
  std::filesystem::path TemporaryBundles() const {
    return std::filesystem::path(engine->application().temporaryCachePath()) / "bundles";
  }
  bool NoTemporaryBundles() const {
    return !std::filesystem::exists(TemporaryBundles()) || std::filesystem::is_empty(TemporaryBundles());
  }
  static size_t LoadedBundles() { return kiln::AssetBundle::GetAllLoadedAssetBundles().size(); }
  int64_t Frame() const { return engine->time().frameCount(); }

  LogCapture log;
  TempDir dir;
  Corvid::Tools::UpdateServer server;
  std::unique_ptr<kiln::Engine> engine;
  kiln::Behaviour* host = nullptr;
};

}  // namespace corvid::test
