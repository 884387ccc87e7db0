/*
 * Covers the calls of Corvid.Util that deal with the device and its surroundings: picture
 * signatures, signed request parameters, device identity, screen, quality, camera targets and
 * opening addresses. Typically a one-line Lua call goes in and the engine object it should have
 * changed is read back in C++. The signing key is static in Util and the field overrides sit in a
 * shared registry, so both can outlive a single engine. The tests therefore clear the overrides
 * they set, and the start-up cases check that the key is gone once its engine has ended.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "app/AppFacade.h"
#include "base/AppConst.h"
#include "base/Md5.h"
#include "base/Text.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/ComponentRegistry.h"
#include "engine/QualitySettings.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/SystemInfo.h"
#include "engine/ui/Texture.h"
#include "tests/support/WaitFor.h"
#include "tests/util/UtilEngineFixture.h"
#include "util/Util.h"
#include "util/UtilSettings.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::Util;

// Tests also search the log for this text, so it has to be something no other message would
// contain.
constexpr const char* kDevKey = "corviddevsigningkey000000";

// Gives the local time as fixed-width digits from year to second, such as 20240506070809, so that
// comparing two stamps as strings compares them as times.
std::string LocalStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Fourteen digits and the terminating NUL take 15 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
  return text;
}

class UtilDevice : public UtilEngine {};

// The required length differs by format: two bytes settle a JPEG or BMP, while a GIF needs all six
// of its version text and a PNG all eight of its signature. Bytes after the signature do not
// matter.
TEST_F(UtilDevice, ImageTypesFollowTheFirstSignatureThatMatches) {
  const struct {
    std::string bytes;
    const char* type;  // nullptr: nil
  } cases[] = {
      {"\xFF\xD8\xFF", "jpeg"},
      {"\xFF\xD8", "jpeg"},
      {"\xFF", nullptr},
      {"GIF87a", "gif"},
      {"GIF89a trailing", "gif"},
      {"GIF88a", nullptr},
      {"GIF87", nullptr},
      {"GIF87b", nullptr},
      {"\x89PNG\r\n\x1A\n", "png"},
      {"\x89PNG\r\n\x1A", nullptr},  // 7 bytes of the signature
      {"\x89PNG\r\n\x1A\x0B", nullptr},
      {"BM", "bmp"},
      {"BMP...", "bmp"},
      {"B", nullptr},
      {"", nullptr},
      {std::string("\0\0\0\0\0\0\0\0", 8), nullptr},
  };
  lua_State* L = lua->state()->L();
  // Each row goes through C++ and then through Lua. The Lua string is pushed with its length
  // because a row made of NUL bytes would otherwise arrive empty.
  for (const auto& c : cases) {
    const auto type = Util::GetImageType(c.bytes);
    EXPECT_EQ(type.value_or("nil"), c.type ? c.type : "nil") << Corvid::HexOf(c.bytes);
    // The same through the script class, with the bytes as a Lua string.
    lua_pushlstring(L, c.bytes.data(), c.bytes.size());
    lua_setglobal(L, "bytes");
    EXPECT_EQ(Run("return U.GetImageType(bytes)"), std::string("ok:") + (c.type ? c.type : "nil")) << Corvid::HexOf(c.bytes);
  }
  EXPECT_EQ(Run("return U.GetImageType(nil)"), "ok:nil");
}

TEST_F(UtilDevice, SignedParametersCarryTheLocalTimeAndADigestTheServerCanRecompute) {
  // Setting the field from Lua writes the static member itself, which the C++ comparison below
  // confirms.
  Lua(std::string("U.Key_URLEncrypt = '") + kDevKey + "'");
  EXPECT_EQ(Run("return U.Key_URLEncrypt"), std::string("ok:") + kDevKey);
  EXPECT_EQ(Util::Key_URLEncrypt, kDevKey);

  // The clock can tick during the call, so the stamp is checked against the times just before and
  // just after it instead of one exact value.
  const std::string before = LocalStampNow();
  const std::string result = Run("return U.urlUnLoginSignParam()");
  const std::string after = LocalStampNow();
  ASSERT_EQ(result.substr(0, 3), "ok:") << result;
  const std::string param = result.substr(3);
  // "time=" is 5 characters, the stamp 14, "&sign=" 6 and the digest 32, which makes 57.
  EXPECT_EQ(param.size(), 57u) << param;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(param, m, std::regex("time=([0-9]{14})&sign=([0-9A-F]{32})"))) << param;
  const std::string time = m[1], sign = m[2];
  EXPECT_LE(before, time);
  EXPECT_LE(time, after);
  // What the request server does with its copy of the key.
  EXPECT_EQ(sign, Corvid::AsciiUpper(Corvid::Md5Hex(std::string(kDevKey) + time)));
  EXPECT_NE(sign, Corvid::AsciiUpper(Corvid::Md5Hex(time))) << "the key takes part";
  EXPECT_EQ(log.Count(kDevKey), 0u) << log.Dump();
}

TEST_F(UtilDevice, WithoutAKeySigningStillAnswersAndWarnsOnce) {
  // The key is static, so this also requires that earlier tests in the process left none behind.
  ASSERT_EQ(Util::Key_URLEncrypt, "") << "no key is compiled in";
  for (int i = 0; i < 3; ++i) {
    const std::string param = Util::urlUnLoginSignParam();
    ASSERT_EQ(param.size(), 57u);
    // The stamp starts at 5, after "time=", and the digest at 25, which is 5 + 14 + 6. With no key
    // the digest is that of the stamp alone.
    EXPECT_EQ(param.substr(25), Corvid::AsciiUpper(Corvid::Md5Hex(param.substr(5, 14))));
  }
  // Three calls share one warning, so repeated signing does not fill the log.
  EXPECT_EQ(log.Count(kiln::LogLevel::Warning, "no signing key is set"), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains("Corvid.UtilSettings.Key_URLEncrypt")) << "the warning names the setting";
}

TEST_F(UtilDevice, TheDeviceDigestIsOfTheIdentifierWithoutDashes) {
  // Mixed case and a trailing dash are deliberate: letters keep their case and every dash goes, so
  // "0a1Bc2d3" is what gets digested.
  engine->systemInfo().SetDeviceUniqueIdentifier("0a1B-c2-d3-");
  EXPECT_EQ(Run("return U.getMD5DeviceUniqueId()"), "ok:" + Corvid::Md5Hex("0a1Bc2d3"));
  engine->systemInfo().SetDeviceModel("Corvid Test Board");
  EXPECT_EQ(Run("return U.GetDeviceModel()"), "ok:Corvid Test Board");
  // The machine's own identifier, whatever it is here: 32 hex digits once the dashes are gone.
  kiln::SystemInfo machine({});
  std::string id = machine.deviceUniqueIdentifier();
  std::erase(id, '-');
  EXPECT_EQ(id.size(), 32u) << machine.deviceUniqueIdentifier();
  EXPECT_FALSE(machine.deviceModel().empty());
}

TEST_F(UtilDevice, OrientationsSetTheResolutionOfTheSettings) {
  Corvid::AppConst::ScreenWidth = 1280;
  Corvid::AppConst::ScreenHeight = 720;
  kiln::Screen& screen = engine->screen();
  // A starting size that matches neither orientation, so the first row shows a real change.
  screen.SetResolution(1000, 500, false);
  using O = kiln::ScreenOrientation;
  // Rows run in order on one screen, and each starts from what the previous one left. Orientations
  // 1 and 3 set the size, 1 with the configured width and height swapped. Orientations 2 and 4
  // turn the screen but keep size and full-screen state, which is why row three still expects 1280
  // by 720 and false although it passes true.
  const struct {
    const char* call;
    O orientation;
    int width, height;
    bool fullScreen;
    bool undefined;
  } cases[] = {
      {"U.SetScreenOrientation(1, true)", O::Portrait, 720, 1280, true, false},
      {"U.SetScreenOrientation(3, false)", O::LandscapeLeft, 1280, 720, false, false},
      {"U.SetScreenOrientation(2, true)", O::PortraitUpsideDown, 1280, 720, false, true},
      {"U.SetScreenOrientation(4, true)", O::LandscapeRight, 1280, 720, false, true},
      {"U.SetScreenOrientation(1, false)", O::Portrait, 720, 1280, false, false},
      // A number that is no orientation at all changes nothing.
      {"U.SetScreenOrientation(9, true)", O::Portrait, 720, 1280, false, true},
      {"U.SetScreenOrientationLeft()", O::LandscapeLeft, 720, 1280, false, false},
  };
  for (const auto& c : cases) {
    // Cleared per row so that the message count belongs to this call only.
    log.Clear();
    Lua(c.call);
    EXPECT_EQ(screen.orientation(), c.orientation) << c.call;
    EXPECT_EQ(screen.width(), c.width) << c.call;
    EXPECT_EQ(screen.height(), c.height) << c.call;
    EXPECT_EQ(screen.fullScreen(), c.fullScreen) << c.call;
    EXPECT_EQ(log.Count(kiln::LogLevel::Info, "未定义!"), c.undefined ? 1u : 0u) << c.call;
  }
  EXPECT_EQ(Run("return kiln.Screen.orientation .. ' ' .. tostring(kiln.Screen.fullScreen)"), "ok:3 false");
}

TEST_F(UtilDevice, QualityLevelsSwitchAtOnceAndStayInTheList) {
  kiln::QualitySettings& quality = engine->quality();
  Lua("U.SetQualityLevel(1)");
  EXPECT_EQ(quality.level(), 1);
  EXPECT_EQ(quality.levelName(), "Low");
  EXPECT_TRUE(quality.appliedExpensiveChanges());
  // Switching with false in between clears the flag, so the next check shows that the script call
  // asks for the expensive changes itself.
  quality.SetQualityLevel(2, false);
  EXPECT_FALSE(quality.appliedExpensiveChanges());
  // Levels outside the list are clamped: 99 becomes the last one and -1 becomes 0.
  Lua("U.SetQualityLevel(99)");
  EXPECT_EQ(quality.levelName(), quality.names().back());
  EXPECT_TRUE(quality.appliedExpensiveChanges());
  Lua("U.SetQualityLevel(-1)");
  EXPECT_EQ(quality.level(), 0);
}

// Both functions do the same wiring and differ only in the size of the texture, so one loop covers
// them.
TEST_F(UtilDevice, CameraOutputGoesToATextureOfTheGivenSizeWithoutDepth) {
  const struct {
    const char* function;
    int width, height;
  } cases[] = {{"SetRenderTexture", 1024, 512}, {"SetRenderTextureSmallScale", 264, 429}};
  for (const auto& c : cases) {
    kiln::Node* cameraNode = kiln::Node::Create("Cam");
    auto* camera = cameraNode->AddComponent<kiln::Camera>();
    auto* widget = kiln::Node::Create("Shown")->AddComponent<kiln::ui::Texture>();
    lua_State* L = lua->state()->L();
    LuaBind::Stack<kiln::Node*>::push(L, cameraNode);
    lua_setglobal(L, "cam");
    LuaBind::Stack<kiln::ui::Texture*>::push(L, widget);
    lua_setglobal(L, "tex");
    Lua(std::string("U.") + c.function + "(tex, cam)");
    // Stops the test here on failure, as the lines below dereference the texture.
    ASSERT_NE(camera->targetTexture, nullptr) << c.function;
    EXPECT_EQ(camera->targetTexture->width(), c.width);
    EXPECT_EQ(camera->targetTexture->height(), c.height);
    EXPECT_EQ(camera->targetTexture->depth(), 0);
    // Compares addresses: the widget has to show the camera's own target, not another texture of
    // equal size.
    EXPECT_EQ(widget->mainTexture(), camera->targetTexture.get()) << "the widget shows what the camera draws";
    // pixelWidth is read as well because a camera with a target measures itself by that target and
    // not by the screen.
    EXPECT_EQ(Run("local t = cam:GetComponent('kiln.Camera') return t.targetTexture.width .. 'x' .. "
                  "t.targetTexture.height .. ' ' .. t.pixelWidth"),
              "ok:" + std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.width));
    // A node without a camera raises an error in the script instead of being skipped.
    const std::string noCamera = Run(std::string("return U.") + c.function + "(tex, kiln.Node.New('plain'))");
    EXPECT_NE(noCamera.find("the node has no camera"), std::string::npos) << noCamera;
  }
}

TEST_F(UtilDevice, Isx86_64IsTrueOnlyWithoutEightBytePointers) {
  // The expected answer turns on pointer size: a build with 8-byte pointers answers false.
  EXPECT_EQ(Run("return U.Isx86_64()"), sizeof(void*) == 8 ? "ok:false" : "ok:true");
}

// A program standing in for the desktop's opener: it writes how many arguments it got and the first one.
fs::path WriteOpener(const fs::path& dir) {
  const fs::path opener = dir / "opener.sh";
  // The output is written under a temporary name and then renamed, so whoever sees the .out file
  // finds it complete. "$0" is the script's own path, which puts both files next to it.
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
  // The script needs execute permission to be started as a program.
  fs::permissions(opener, fs::perms::owner_all);
  return opener;
}

TEST_F(UtilDevice, OpenedAddressesAreRecordedAndOpenedOnlyWhenSwitchedOn) {
  const fs::path opener = WriteOpener(dir.path());
  kiln::Application& app = engine->application();
  app.SetURLOpener(opener.string());
  // The space, the ampersand and the $(...) would each mean something to a shell: the address
  // would be split, and touch would create a file. The opener must receive them unchanged as one
  // argument.
  const std::string url = "https://example.invalid/a b?x=1&y=$(touch " + (dir / "pwned").string() + ")";
  lua_State* L = lua->state()->L();
  lua_pushstring(L, url.c_str());
  lua_setglobal(L, "url");

  Lua("U.OpenURL(url)");
  EXPECT_EQ(app.openedURLs(), std::vector<std::string>{url});
  EXPECT_TRUE(app.launchedURLs().empty()) << "nothing is opened by default";

  // As a scene or --set Corvid.UtilSettings.OpenURLInBrowser=true gives it.
  kiln::ComponentRegistry::Instance().SetFieldOverride("Corvid.UtilSettings", "OpenURLInBrowser", true);
  // The override has to be in place before the component is added, as that is when it takes
  // effect; clearing it afterwards keeps it from later components.
  kiln::Node::Create("Settings")->AddComponent<Corvid::UtilSettings>();
  kiln::ComponentRegistry::Instance().ClearFieldOverrides("Corvid.UtilSettings");
  ASSERT_TRUE(app.opensURLs());
  Lua("U.OpenURL(url)");
  // The opener runs as a separate process, so its output may appear some time after the call
  // returns.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(opener.string() + ".out"); }));
  EXPECT_EQ(ReadBytes(opener.string() + ".out"), "1\n" + url + "\n") << "one argument, as given";
  EXPECT_FALSE(fs::exists(dir / "pwned")) << "no shell saw the address";
  // Both calls are recorded as opened, but only the second, made after the switch, counts as
  // launched.
  EXPECT_EQ(app.openedURLs().size(), 2u);
  EXPECT_EQ(app.launchedURLs(), std::vector<std::string>{url});
}

// The start-up's settings: a scene's component, or one that the start-up adds to the host node, which
// --set reaches; the key is in Util before any script runs and is never logged.
TEST(UtilSettingsStartUp, TheKeyComesFromTheSceneOrFromTheCommandLine) {
  // The rows pair the two sources of the key. An override beats the scene's value, as row three
  // shows, and the host node gets a component only when the scene brings none, even if there is no
  // key to hold.
  const struct {
    const char* sceneKey;  // nullptr: the scene has no settings component
    const char* setKey;    // nullptr: no --set
    const char* expected;
    bool hostGetsOne;
  } cases[] = {
      {nullptr, "abcdefghij0123456789klmno", "abcdefghij0123456789klmno", true},
      {kDevKey, nullptr, kDevKey, false},
      {kDevKey, "abcdefghij0123456789klmno", "abcdefghij0123456789klmno", false},
      {nullptr, nullptr, "", true},
  };
  for (const auto& c : cases) {
    LogCapture log;
    TempDir dir;
    // Start-up needs a Main script to run; an empty one keeps scripts from influencing the key.
    InstallMapSource().Set(ScriptAsset("Main.lua"), "function Main() end");
    Corvid::RegisterShell();
    // Set before the scene is loaded and before start-up, so it reaches the component whichever of
    // the two creates it.
    if (c.setKey) kiln::ComponentRegistry::Instance().SetFieldOverride("Corvid.UtilSettings", "Key_URLEncrypt", c.setKey);
    {
      // The engine lives only in this inner block, so it is destroyed before the check below that
      // Util has lost the key.
      auto options = VirtualClock(10);
      options.persistentData = dir / "data";
      kiln::Engine engine(options);
      std::string nodes = R"({"name": "GameManager"})";
      // The scene's settings sit on a node of their own, which keeps GameManager free of them and
      // makes hostGetsOne observable.
      if (c.sceneKey)
        nodes += std::string(R"(, {"name": "Settings", "components": [{"type": "Corvid.UtilSettings", "fields": {)") +
                 R"("Key_URLEncrypt": ")" + c.sceneKey + R"("}}]})";
      engine.scenes().LoadSceneFromText(R"({"name": "Main", "nodes": [)" + nodes + "]}", "Main.kiln",
                                        kiln::LoadSceneMode::Single);
      // Runs after the scene has loaded, since start-up has to see whether the scene already
      // brought settings.
      Corvid::AppFacade::Instance().StartUp();
      EXPECT_EQ(Util::Key_URLEncrypt, c.expected) << (c.sceneKey ? c.sceneKey : "-") << " " << (c.setKey ? c.setKey : "-");
      EXPECT_EQ(engine.Find("GameManager")->GetComponent<Corvid::UtilSettings>() != nullptr, c.hostGetsOne);
      EXPECT_FALSE(engine.application().opensURLs());
    }
    // The registry outlives the engine, so an override left here would leak into the next row.
    kiln::ComponentRegistry::Instance().ClearFieldOverrides("Corvid.UtilSettings");
    EXPECT_EQ(Util::Key_URLEncrypt, "") << "the next engine starts without this one's key";
    // Rows without a key search for a filler word instead, since a null pointer cannot be searched
    // for.
    EXPECT_EQ(log.Count(c.setKey ? c.setKey : "never"), 0u);
    EXPECT_EQ(log.Count(c.sceneKey ? c.sceneKey : "never"), 0u);
  }
}

}  // namespace
}  // namespace corvid::test
