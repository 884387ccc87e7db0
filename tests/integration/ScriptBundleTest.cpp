#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/integration/PackageFixture.h"
#include "tools/pack/Pack.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// The shell-app's scripts packed into a bundle of the manifest "hall" at a version; the entry script says
// which version it is.
class ScriptBundles : public testing::Test {
 protected:
  fs::path Pack(int version, bool packaged) {
    const fs::path scripts = dir / ("lua" + std::to_string(version));
    fs::copy(FixturePath("shell-app") / "lua", scripts, fs::copy_options::recursive);
    WriteFile(scripts / "Main.lua",
              "function Main() Corvid.Util.Log('fx: Main of version " + std::to_string(version) + "') end\n");
    // The app quits once the scripts are running, so a real clock costs no more than the start.
    WriteFile(scripts / "Logic/HallManager.lua", R"(HallManager = {}
function HallManager.OnInitOK() Corvid.Util.Log("fx: OnInitOK") kiln.Application.Quit() end
Corvid.Util.Log("fx: Logic/HallManager"))");
    WriteFile(dir / "project/Assets/Config/app.xml", "<app/>");
    WriteFile(dir / "groups.json", R"({"version": "1.0.0", "manifests": [
      {"name": "hall", "version": )" + std::to_string(version) + R"(, "packaged": true, "bundles": [
        {"name": "config", "assets": ["Assets/Config/**"]},
        {"name": "lua", "scripts": true, "packaged": )" + (packaged ? "true" : "false") + "}]}]}");
    const fs::path out = dir / ("out" + std::to_string(version));
    EXPECT_EQ(Corvid::Pack::PackContent(
                  {.assets = dir / "project", .groups = dir / "groups.json", .out = out, .scripts = scripts}),
              "");
    return out;
  }
  // An app package from a pack: a start-up scene that puts the manifests in use, then the shell-app's main
  // scene.
  void MakeApp(const fs::path& out) {
    fs::copy(out / "app", app, fs::copy_options::recursive);
    fs::copy(FixturePath("shell-app") / "Scenes", app / "Scenes", fs::copy_options::recursive);
    WriteFile(app / "app.json", R"({"name": "shell-app", "version": "1.0.0", "versionCode": 1, "platform": "Android",
      "scenes": ["Startup", "Main"]})");
    WriteFile(app / "Scenes/Startup.kiln", R"({"name": "Startup", "nodes": [{"name": "Startup", "components": [
      {"type": "Strata.Example.Startup", "fields": {"nextScene": "Main.kiln"}}]}]})");
  }
  RunResult Run(const std::vector<std::string>& extra = {}) {
    // Real time: the manifests and bundles are read and fetched on other threads.
    std::vector<std::string> args = {"--clock", "real", "--seconds", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.begin(), {"run", "--content", app.string(), "--data", (dir / "data").string()});
    return RunCorvid(args);
  }

  TempDir dir;
  fs::path app = dir / "app";
};

// The scripts are read out of the packaged bundle through the package: the entry script and the modules
// it runs with DoFile.
TEST_F(ScriptBundles, ScriptsComeOutOfThePackagedBundle) {
  MakeApp(Pack(1, true));
  const RunResult r = Run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Count("fx: Main of version 1"), 1u) << r.out;
  for (const char* module : {"fx: Logic/HallManager", "fx: Logic/NetGServer", "fx: OnInitOK"})
    EXPECT_EQ(r.Count(module), 1u) << module << " in:\n" << r.out;
  EXPECT_EQ(r.Count("FileNotFoundException"), 0u) << r.out;
}

// A packed app that starts in its main scene has no manifest in use, so neither the script path list nor
// the entry script can be read: the run ends at once with one line on stderr.
TEST_F(ScriptBundles, AnAppWithoutItsStartUpSceneEndsTheRun) {
  MakeApp(Pack(1, true));
  WriteFile(app / "app.json", R"({"name": "shell-app", "version": "1.0.0", "versionCode": 1, "platform": "Android",
    "scenes": ["Main"]})");
  const RunResult r = Run();
  EXPECT_EQ(r.exitCode, 1) << r.err << r.out;
  EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_NE(r.err.find("the scripts did not start: "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("luapath.txt"), std::string::npos) << r.out;
  EXPECT_EQ(r.Count("fx: Main of version 1"), 0u) << r.out;
}

// A newer manifest on the server brings a script bundle that is not on this machine: it is downloaded when
// the scripts are first read, and its scripts are the ones that run; the next start reads the downloaded file.
TEST_F(ScriptBundles, ScriptsOfANewerServerManifestAreDownloadedAndUsed) {
  MakeApp(Pack(1, true));
  const fs::path newer = Pack(2, false);
  Corvid::Tools::UpdateServer server;
  std::string error;
  ASSERT_TRUE(server.Start(newer / "server", {}, error)) << error;
  const std::vector<std::string> update = {
      "--set", "Strata.Example.Startup.autoUpdate=true", "--set",
      "Strata.Example.Startup.downloadURL=http://127.0.0.1:" + std::to_string(server.port()) + "/"};

  const RunResult first = Run(update);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.Count("fx: Main of version 2"), 1u) << first.out;
  EXPECT_EQ(first.Count("fx: Main of version 1"), 0u);
  EXPECT_EQ(first.Count("fx: OnInitOK"), 1u) << first.out;
  std::string luaBundle;
  for (const auto& entry : fs::directory_iterator(newer / "server/Android"))
    if (entry.path().filename().string().starts_with("lua_")) luaBundle = "/Android/" + entry.path().filename().string();
  EXPECT_EQ(server.Stats(luaBundle).requests, 1u);

  const RunResult second = Run(update);
  EXPECT_EQ(second.Count("fx: Main of version 2"), 1u) << second.out;
  EXPECT_EQ(server.Stats(luaBundle).requests, 1u) << "fetched again";
}

}  // namespace
}  // namespace corvid::test
