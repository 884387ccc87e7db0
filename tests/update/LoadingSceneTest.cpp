/*
 * Drives the loading scene through an engine and the fixture's update server, from the size
 * question through the download and the game configuration to the next scene. Start() prepares the
 * configuration and the opening texts and then loads a scene built from JSON. The cases press its
 * buttons, run frames until a condition holds, and read labels, log lines and request counts. The
 * last test needs none of this and checks only how the version label is put together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/AppConst.h"
#include "base/Singleton.h"
#include "engine/ComponentRegistry.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "services/LocalizationManager.h"
#include "strata/Crc32.h"
#include "strata/Download.h"
#include "strata/Utility.h"
#include "tests/support/ContentFixture.h"
#include "update/LoadingScene.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::LoadingScene;

// The component's fields refer to nodes by path, so a node renamed here must also be renamed in
// the fields and in the paths the tests use. Box, Tips and Download start inactive, so finding one
// shown means that the flow opened it. NextScene is Main.kiln, which InMain() looks for under the
// name Main.
constexpr const char* kLoadingScene = R"({"name": "Loading", "nodes": [
  {"name": "Canvas", "children": [
    {"name": "Box", "active": false, "children": [
      {"name": "Text", "components": [{"type": "kiln.ui.Label"}]},
      {"name": "Yes", "components": [{"type": "kiln.ui.Button"}], "children": [
        {"name": "Caption", "components": [{"type": "kiln.ui.Label"}]}]},
      {"name": "No", "components": [{"type": "kiln.ui.Button"}], "children": [
        {"name": "Caption", "components": [{"type": "kiln.ui.Label"}]}]},
      {"name": "Ok", "active": false, "components": [{"type": "kiln.ui.Button"}], "children": [
        {"name": "Caption", "components": [{"type": "kiln.ui.Label"}]}]}]},
    {"name": "Tips", "active": false, "children": [{"name": "Text", "components": [{"type": "kiln.ui.Label"}]}]},
    {"name": "Download", "active": false, "children": [
      {"name": "Bar", "components": [{"type": "kiln.ui.Slider"}]}]},
    {"name": "Version", "components": [{"type": "kiln.ui.Label"}]}]},
  {"name": "Loading", "components": [{"type": "Corvid.LoadingScene", "fields": {
    "NextScene": "Main.kiln", "SystemBox": "Canvas/Box", "BoxContentLb": "Canvas/Box/Text",
    "BoxConfirmBtn": "Canvas/Box/Yes", "BoxCancelBtn": "Canvas/Box/No", "BoxMidConfirmBtn": "Canvas/Box/Ok",
    "SystemTips": "Canvas/Tips", "TipsContentLb": "Canvas/Tips/Text", "DownloadGroup": "Canvas/Download",
    "DownloadProgress": "Canvas/Download/Bar", "VersionLb": "Canvas/Version"}}]}]})";

class LoadingSceneFlow : public ContentFixture {
 protected:
  // An empty gameConfig leaves the file unwritten, so fetching it fails until a test supplies one.
  // The scene is loaded last, once the texts it shows are available. A failed ASSERT in here
  // leaves only Start(), not the calling test, which then goes on without the scene.
  void Start(const std::string& gameConfig = "<GameConfig><HttpUrl url=\"http://api.test\"/></GameConfig>",
             Corvid::Tools::UpdateServerOptions serverOptions = {}) {
    selfUrl = true;
    Open(false, std::move(serverOptions));
    if (!gameConfig.empty()) WriteFile(dir / "out/server/Android/server_out/gameconfig.xml", gameConfig);
    // SystemBoxContent_1 is the size question, with {0} replaced by the formatted size; 4 is the
    // question after a failed download and 5 the tip while the configuration cannot be fetched.
    // The two Chinese keys supply the button captions.
    WriteFile(dir / "app/Resources/Localization/ChineseSimplified/OpeningString.json",
              R"({"SystemBoxContent_1": "Download {0}?", "SystemBoxContent_4": "Some files failed. Retry?",
                  "SystemBoxContent_5": "Reading the configuration", "确定": "OK", "取消": "Cancel"})");
    // The name leaves out both the app/Resources folder and the .json extension of the file just
    // written.
    ASSERT_TRUE(Corvid::Singleton1<Corvid::LocalizationManager>::Instance().LoadOpeningString(
        "Localization/ChineseSimplified/OpeningString"));
    engine->scenes().LoadSceneFromText(kLoadingScene, "Loading.kiln", kiln::LoadSceneMode::Single);
  }
  // FindChild gets a path relative to the root, so the root's name and the slash are cut off:
  // "Canvas/Box/Yes" asks Canvas for "Box/Yes". Comparing with the slash keeps a root from
  // matching a longer name that begins the same way. It also means that a root's bare name finds
  // nothing. The result is null when no root matches.
  kiln::Node* At(const std::string& path) const {
    for (const auto& root : engine->scenes().GetActiveScene()->roots())
      if (path.starts_with(root->name() + "/")) return root->FindChild(path.substr(root->name().size() + 1));
    return nullptr;
  }
  // Text() and Press() need the node and its component to exist. Shown() accepts a missing node,
  // so it can be used when the scene may have changed.
  std::string Text(const std::string& path) const { return At(path)->GetComponent<kiln::ui::Label>()->text; }
  bool Shown(const std::string& path) const { return At(path) && At(path)->activeInHierarchy(); }
  void Press(const std::string& button) { At(button)->GetComponent<kiln::ui::Button>()->OnClick(); }
  bool InMain() const { return engine->scenes().GetSceneByName("Main") != nullptr; }
  // The wait also ends in Main, so a flow that skips the question fails without running out the
  // wait; the second check tells the two outcomes apart.
  bool WaitForBox() { return RunUntil([&] { return Shown("Canvas/Box") || InMain(); }) && Shown("Canvas/Box"); }
};

// The first start asks before it downloads; the download shows its progress; then the configuration is read
// and the next scene loaded. A second start finds nothing to fetch and asks nothing.
TEST_F(LoadingSceneFlow, AsksThenDownloadsThenConfiguresThenMovesOn) {
  Start();
  ASSERT_TRUE(WaitForBox()) << log.Dump();
  // Neither bundle has been downloaded yet, so the question is about the sum of both sizes.
  const int64_t missing = Strata::Versions::GetBundle("ui")->size + Strata::Versions::GetBundle("raw")->size;
  EXPECT_EQ(Text("Canvas/Box/Text"), "Download " + Strata::Utility::FormatBytes(missing) + "?");
  EXPECT_EQ(Text("Canvas/Box/Yes/Caption"), "OK");
  EXPECT_EQ(Text("Canvas/Box/No/Caption"), "Cancel");
  // This question has two answers, so the single middle button stays hidden.
  EXPECT_FALSE(Shown("Canvas/Box/Ok"));
  EXPECT_TRUE(log.Contains(Strata::Utility::FormatBytes(missing) + " count files has being updated."));

  Press("Canvas/Box/Yes");
  // No frame runs between the press and these checks: the click itself closes the box and opens
  // the progress group.
  EXPECT_FALSE(Shown("Canvas/Box"));
  EXPECT_TRUE(Shown("Canvas/Download"));
  EXPECT_TRUE(Text("Canvas/Version").starts_with("版本:")) << Text("Canvas/Version");
  ASSERT_TRUE(RunUntil([&] { return InMain(); })) << log.Dump();
  EXPECT_EQ(Corvid::AppConst::HTTP_URL, "http://api.test");
  EXPECT_EQ(Corvid::AppConst::UpdateURL, ServerUrl());
  EXPECT_TRUE(log.Contains("加载游戏配置! url=>" + ServerUrl() + "/Android/server_out/gameconfig.xml"));
  EXPECT_EQ(Requests("ui"), 1u);
  EXPECT_EQ(Requests("raw"), 1u);
  EXPECT_EQ(Strata::Crc32OfFile(Downloaded("ui")), Strata::Versions::GetBundle("ui")->crc);

  // The downloaded files stay in place, so this second pass starts with complete bundles.
  engine->scenes().LoadSceneFromText(kLoadingScene, "Loading.kiln", kiln::LoadSceneMode::Single);
  ASSERT_TRUE(RunUntil([&] { return InMain(); })) << log.Dump();
  EXPECT_TRUE(log.Contains("Update finish with 0 files."));
  // The capture still holds the first pass's messages, so one match in total means that the second
  // pass added none.
  EXPECT_EQ(log.Count("count files has being updated."), 1u) << "no second question";
}

// A failed download asks again; yes starts a new check that fetches only what is still missing.
TEST_F(LoadingSceneFlow, AFailedDownloadAsksToRetryAndFetchesOnlyWhatIsMissing) {
  // Without automatic retries the missing file fails at once. exchange() returns the old limit,
  // which is put back at the end because the setting is shared by the whole process.
  const int retries = Strata::Download::MaxRetryTimes.exchange(0);
  Start();
  // Moving the bundle out of the served folder makes its download fail while the other one can
  // still complete.
  const fs::path served = dir / "out/server/Android" / FileOf("ui");
  fs::rename(served, dir / "kept");
  ASSERT_TRUE(WaitForBox());
  Press("Canvas/Box/Yes");
  // The press closed the box, so this waits for it to open again, now with the retry question.
  ASSERT_TRUE(WaitForBox()) << log.Dump();
  EXPECT_EQ(Text("Canvas/Box/Text"), "Some files failed. Retry?");
  EXPECT_TRUE(log.Contains("部分文件下载失败。"));

  // The file has to be back before the retry is accepted, or the second download would fail in the
  // same way.
  fs::rename(dir / "kept", served);
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(WaitForBox()) << "a new size check asks again, for what is missing";
  EXPECT_EQ(Text("Canvas/Box/Text"), "Download " + Strata::Utility::FormatBytes(Strata::Versions::GetBundle("ui")->size) + "?");
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(RunUntil([&] { return InMain(); })) << log.Dump();
  EXPECT_EQ(Requests("raw"), 1u) << "the bundle completed in the failed attempt is not fetched again";
  Strata::Download::MaxRetryTimes = retries;
}

// Declining the size question asks the engine to quit within the click itself, with no frame run
// in between and before any request for the ui bundle.
TEST_F(LoadingSceneFlow, CancelQuits) {
  Start();
  ASSERT_TRUE(WaitForBox());
  Press("Canvas/Box/No");
  EXPECT_TRUE(engine->quitRequested());
  EXPECT_TRUE(log.Contains("the download was declined; quitting")) << log.Dump();
  EXPECT_EQ(Requests("ui"), 0u);
}

// Declining the retry after a failed download ends the app, and the log says why.
TEST_F(LoadingSceneFlow, DecliningTheRetryQuitsAndSaysWhy) {
  const int retries = Strata::Download::MaxRetryTimes.exchange(0);
  Start();
  fs::remove(dir / "out/server/Android" / FileOf("ui"));
  ASSERT_TRUE(WaitForBox());
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(WaitForBox()) << log.Dump();
  // The old limit can return here: the download has already failed and this case starts no other.
  Strata::Download::MaxRetryTimes = retries;
  EXPECT_EQ(Text("Canvas/Box/Text"), "Some files failed. Retry?");
  Press("Canvas/Box/No");
  EXPECT_TRUE(engine->quitRequested());
  EXPECT_TRUE(log.Contains("the retry after a failed download was declined; quitting")) << log.Dump();
}

// A file of the right length and the wrong CRC (a stale or damaged bundle) is asked for at its full size
// like a missing one, fetched again and right afterwards: the next start finds nothing to fetch.
TEST_F(LoadingSceneFlow, ARightLengthWrongCrcFileIsFetchedAgain) {
  Start();
  // With raw already complete, ui is the only bundle left for the size question to count.
  fs::copy_file(dir / "out/server/Android" / FileOf("raw"), Downloaded("raw"));
  const int64_t size = Strata::Versions::GetBundle("ui")->size;
  // The filler has exactly the expected length, so a check by size alone would accept it and only
  // the CRC gives it away.
  WriteFile(Downloaded("ui"), std::string(static_cast<size_t>(size), 'x'));
  ASSERT_TRUE(WaitForBox()) << log.Dump();
  EXPECT_EQ(Text("Canvas/Box/Text"), "Download " + Strata::Utility::FormatBytes(size) + "?");
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(RunUntil([&] { return InMain(); })) << log.Dump();
  EXPECT_EQ(Requests("ui"), 1u);
  EXPECT_EQ(Requests("raw"), 0u);
  EXPECT_EQ(Strata::Crc32OfFile(Downloaded("ui")), Strata::Versions::GetBundle("ui")->crc);

  engine->scenes().LoadSceneFromText(kLoadingScene, "Loading.kiln", kiln::LoadSceneMode::Single);
  ASSERT_TRUE(RunUntil([&] { return InMain(); })) << log.Dump();
  EXPECT_TRUE(log.Contains("Update finish with 0 files."));
  EXPECT_EQ(log.Count("count files has being updated."), 1u);
}

// The game configuration: an empty root still moves on; a missing file is retried every 2 s with the tip;
// a port that is not a number stops the flow.
TEST_F(LoadingSceneFlow, ConfigurationFailures) {
  // With no configuration on the server, the bundles still download and the flow then stays at the
  // configuration fetch.
  Start("");
  ASSERT_TRUE(WaitForBox());
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(RunUntil([&] { return log.Count("游戏配置加载失败! ") >= 1; })) << log.Dump();
  EXPECT_TRUE(Shown("Canvas/Tips"));
  EXPECT_EQ(Text("Canvas/Tips/Text"), "Reading the configuration");
  // The time is taken at the first failure. Waiting for the third spans two pauses of 2 s, hence
  // the lower bound of 4.0.
  const double first = engine->time().time();
  ASSERT_TRUE(RunUntil([&] { return log.Count("游戏配置加载失败! ") >= 3; }));
  EXPECT_GE(engine->time().time() - first, 4.0) << "2 seconds between attempts";
  EXPECT_FALSE(InMain());

  // The retry that is already running picks this file up on its next attempt; the scene is not
  // loaded again.
  WriteFile(dir / "out/server/Android/server_out/gameconfig.xml",
            R"(<GameConfig><ZServer ip="10.1.1.1" port="none"/></GameConfig>)");
  ASSERT_TRUE(RunUntil([&] { return log.Contains("游戏配置加载失败 Error"); })) << log.Dump();
  // At 0.1 s a frame this is 4 s, long enough for further attempts to show up if the flow were
  // still going on.
  RunFrames(40);
  EXPECT_FALSE(InMain()) << "no completion after a bad configuration";
  // The address was stored before the port failed, and a rejected configuration does not take it
  // back.
  EXPECT_EQ(Corvid::AppConst::ZSocketAddress, "10.1.1.1");
}

// A server that takes the configuration request and never answers fails it after the no-progress time-out
// (a setting, given as --set gives it), and the fetch goes into its own retry with the tip.
TEST_F(LoadingSceneFlow, AStalledConfigurationFetchFailsIntoTheRetry) {
  auto& registry = kiln::ComponentRegistry::Instance();
  // Set ahead of Start() so that it is in force when the flow begins. The value is in seconds: 0.3
  // becomes the 300 ms checked below.
  registry.SetFieldOverride("Strata.Updater", "webRequestTimeout", 0.3);
  // The next engine in this process gets the default again.
  struct Restore {
    // Being in a destructor, the reset also runs when a failed ASSERT returns early from the test.
    ~Restore() { kiln::ComponentRegistry::Instance().SetFieldOverride("Strata.Updater", "webRequestTimeout", 60.0); }
  } restore;
  const std::string path = "/Android/server_out/gameconfig.xml";
  // The configuration file does exist here, so the failure comes from the time-out and not from a
  // missing file.
  Start("<GameConfig/>", {.stall = {path}});
  EXPECT_EQ(engine->webRequestDefaults().noProgressTimeout, std::chrono::milliseconds(300));
  ASSERT_TRUE(WaitForBox());
  Press("Canvas/Box/Yes");
  ASSERT_TRUE(RunUntil([&] { return log.Count("游戏配置加载失败! ") >= 1; })) << log.Dump();
  EXPECT_TRUE(log.Contains("游戏配置加载失败! " + ServerUrl() + path + ": nothing received for 0.3 s")) << log.Dump();
  EXPECT_TRUE(Shown("Canvas/Tips"));
  EXPECT_EQ(Text("Canvas/Tips/Text"), "Reading the configuration");
  ASSERT_TRUE(RunUntil([&] { return log.Count("游戏配置加载失败! ") >= 2; })) << log.Dump();
  EXPECT_GE(server.Stats(path).requests, 2u) << "a new attempt after the tip";
  EXPECT_FALSE(InMain());
}

// A tip stays for one second. The second one arrives at 0.6 s. At 1.2 s the first would be over,
// but the second has been up for only 0.6 s and must still show. At 1.8 s it has had 1.2 s and
// must be gone.
TEST_F(LoadingSceneFlow, ASecondTipReplacesTheFirstAndRestartsItsSecond) {
  Start();
  auto* loading = engine->Find("Loading")->GetComponent<LoadingScene>();
  loading->ShowMsgTips("first");
  RunFrames(6);  // 0.6 s
  loading->ShowMsgTips("second");
  EXPECT_EQ(Text("Canvas/Tips/Text"), "second");
  RunFrames(6);
  EXPECT_TRUE(Shown("Canvas/Tips")) << "the first tip's second is over, the second's is not";
  RunFrames(6);
  EXPECT_FALSE(Shown("Canvas/Tips"));
}

// In these cases the first argument is split at semicolons, its first two parts are joined by a
// dot, and the second argument follows after another dot. "3;1.0.2;x" with "12" gives 3.1.0.2.12,
// so a third part is dropped. An empty first argument still leaves its dot, hence ".12.5", while a
// single part such as "7" brings no extra one.
TEST(LoadingSceneVersion, LabelText) {
  EXPECT_EQ(LoadingScene::VersionText("3;1.0.2", "12.5"), "版本:3.1.0.2.12.5");
  EXPECT_EQ(LoadingScene::VersionText("3;1.0.2;x", "12"), "版本:3.1.0.2.12");
  EXPECT_EQ(LoadingScene::VersionText("", "12.5"), "版本:.12.5");
  EXPECT_EQ(LoadingScene::VersionText("7", "1"), "版本:7.1");
}

}  // namespace
}  // namespace corvid::test
