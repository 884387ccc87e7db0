/*
 * Guards the set of names that Lua scripts can reach on Corvid.Util by asking a started host for
 * the type of each one. The functions are looked up but not called, so entries that open pages,
 * write files or need a scene have no effect here. Behaviour is left to other tests; this one
 * fails when a binding is dropped or renamed.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ShellFixture.h"

namespace corvid::test {
namespace {

// Every operation and field that the scripts may reach on Corvid.Util, some bound by the layers above it
// (panels, assets): each name reads as a function or a value, the read-only fields refuse assignment, and the
// signing key takes one.
TEST(UtilSurface, EveryListedMemberIsThere) {
  // Declared before the host, so the capture is in place while the host starts and is still there
  // when it shuts down.
  LogCapture log;
  ScriptHost host;
  ASSERT_TRUE(host.Start());
  // The list is kept by hand: a new binding is not covered until its name is added, and a removed
  // one must be taken out.
  const char* functions[] = {
      "Int", "Float", "Long", "SetStringArray", "GetStringArray", "Random", "Uid", "GetTime", "Child", "Peer",
      "SetAllChildrenLay", "SendMessage", "SetButtonState", "md5", "md5file", "fileLength", "ClearChild",
      "ClearMemory", "AppContentPath", "AddClick", "Log", "LogWarning", "LogError", "AddComponent", "CallMethod",
      "CallLuaMethod", "CheckEnvironment", "CmycurD", "CheckIDCard", "OpenURL", "CaptureScreenshot",
      "CaptureScreen", "SaveTexture", "SetScreenOrientationLeft", "SetScreenOrientation", "GetCnEnSubString",
      "GetCurrentTime", "SetQualityLevel", "GetDeviceModel", "UTF8ToUTF16", "UTF16ByteArrayToString",
      "ByteArrayToString", "ByteArrayUnicodeString", "StringToUnicodeByteArray", "StringToByteArray",
      "TrimByteString", "GetRidOfFrontBytes", "GetFrontBytes", "isNumberic", "MD5EncryptPassword", "GetMD5String",
      "GetMD5", "GetTimeString", "ConvertDateTimeInt", "GetImageType", "getHashtable", "IsChineseChar",
      "IsChineseString", "MoneyFormat", "GetFileName", "LoadHallTexture", "LoadGameObject", "SetAnimationSpeed",
      "ResetAnimationTime", "urlUnLoginSignParam", "getMD5DeviceUniqueId", "AddGameObject", "GetGameObject",
      "SetPosition", "SetLocalPosition", "GetLocalPosition", "GetPosition", "SetRotation", "Translate",
      "ClearGameObject", "To", "SetLocalScale", "SetSpriteRender", "SetAnimationComplete", "GetPositionNValue",
      "GetActivityBuyCount", "SaveJsonFile", "IsExistFile", "GetJsonFile", "SetParticleState", "SetParticleSpeed",
      "SetRenderTexture", "SetRenderTextureSmallScale", "ParticleSystemLength", "Isx86_64", "GetChildSkeleton"};
  // Each name gets its own chunk, so one missing binding fails alone and the rest are still
  // checked.
  for (const char* name : functions)
    EXPECT_EQ(host.Run(std::string("return type(Corvid.Util.") + name + ")"), "ok:function") << name;
  for (const char* name : {"streamingAssetsPathWWW", "DataPath", "DataAssetPath", "RawPath"}) {
    EXPECT_EQ(host.Run(std::string("return type(Corvid.Util.") + name + ")"), "ok:string") << name;
    // Assignment has to raise an error that mentions "read-only"; a write that was silently
    // ignored would fail this line.
    EXPECT_NE(host.Run(std::string("Corvid.Util.") + name + " = 'x'").find("read-only"), std::string::npos) << name;
  }
  // The old key is put back before the chunk returns, so the test leaves the setting as it found
  // it. Returning the value read in between proves that the assignment took effect.
  EXPECT_EQ(host.Run("local old = Corvid.Util.Key_URLEncrypt Corvid.Util.Key_URLEncrypt = 'k' "
                     "local now = Corvid.Util.Key_URLEncrypt Corvid.Util.Key_URLEncrypt = old return now"),
            "ok:k");
}

}  // namespace
}  // namespace corvid::test
