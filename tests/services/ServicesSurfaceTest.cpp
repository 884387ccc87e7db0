#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Node.h"
#include "services/WebRequestTools.h"
#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// What the scripts may reach on the audio manager, the log files, the web request tool and the analytics
// facade: every listed name reads on an instance (a missing one raises the runtime's ordinary error), and the
// read-only ones refuse assignment.
struct Surface {
  const char* instance;  // a Lua expression giving an instance or the class
  std::vector<const char*> names;
  std::vector<const char*> readOnly;
};

TEST(ServicesSurface, EveryListedMemberIsThere) {
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  kiln::Node::Create("Web")->AddComponent<WebRequestTools>();
  const Surface surfaces[] = {
      {"GameAudioManager.Instance",
       {"BgMusicEnable", "EfMusicEnable", "PlayGameAudio", "StopGameAudio", "SetAudioVolume", "GetAudioVolume",
        "UnLoadAllAudioRes", "IsBgMusicEnable", "IsEfMusicEnable", "BGMVolume", "SoundVolume", "BgAudio"},
       {"BgAudio"}},
      {"LogManager.Instance", {"Initlize", "UploadAllLog", "UploadCurLog", "UploadDayLog", "UploadLog"}, {}},
      {"LogManager", {"LOG_URL", "IsOpenUploadLog", "IsOpenWriteLog"}, {}},  // the configuration's, on the class
      {"TDManager",
       {"OnStart", "OnPageBegin", "OnPageEnd", "SetProfileName", "SetProfileType", "SetProfileLevel",
        "SetProfileRegion", "OnRegister", "OnLogin", "OnProfileUpdate", "CreateOrder", "OnOrderPaySucc",
        "OnCancelOrder", "OnCreateRole", "OnLevelPass", "OnGuideFinished", "OnEvent", "SetGlobalKV",
        "RemoveGlobalKV"},
       {}},
      {"WebRequestTools.Instance",
       {"Get", "GetUrl", "GetRequest", "GetRequestUrl", "Post", "PostRequest", "sKey"},
       {}},
  };
  for (const Surface& s : surfaces) {
    ASSERT_EQ(host.Run(std::string("probe = ") + s.instance + " return probe ~= nil"), "ok:true") << s.instance;
    for (const char* name : s.names)
      EXPECT_EQ(host.Run(std::string("return (pcall(function() return probe.") + name + " end))"), "ok:true")
          << s.instance << "." << name;
    for (const char* name : s.readOnly)
      EXPECT_NE(host.Run(std::string("probe.") + name + " = probe." + name).find("read-only"), std::string::npos)
          << s.instance << "." << name;
  }
  EXPECT_NE(host.Run("WebRequestTools.Instance = nil").find("read-only"), std::string::npos);
  EXPECT_EQ(host.Run("return (pcall(function() return LogManager.Instance.NoSuchMember end))"), "ok:false");
}

}  // namespace
}  // namespace corvid::test
