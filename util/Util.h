#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "script/LuaManager.h"
#include "script/lua/Function.h"
#include "script/lua/Table.h"
#include "script/lua/Value.h"

namespace kiln {
class Animation;
class Component;
class Node;
class SkeletonAnimation;
class Transform;
class Tween;
namespace ui {
class Texture;
}
}  // namespace kiln

namespace Corvid {

// The utility class that scripts call; every part of the shell reaches the scripts through its by-name
// calls, which do nothing while no script manager is registered.
class Util {
 public:
  // The shell's folder in the persistent data directory; ends in "corvid/".
  static std::string DataPath();

  static std::optional<std::vector<LuaBind::Value>> CallMethod(const std::string& module, const std::string& func,
                                                               const std::vector<LuaBind::Value>& args = {});
  static void CallLuaMethod(const std::string& module, const std::string& func);
  // The same with typed arguments (host side only).
  template <class... P>
  static void CallLuaMethod(const std::string& module, const std::string& func, const P&... parms) {
    if (LuaManager* lua = LuaManager::Registered()) lua->CallFunction(module + "." + func, parms...);
  }
  static void ClearMemory();

  static void Log(const std::string& message);
  static void LogWarning(const std::string& message);
  static void LogError(const std::string& message);

  // Script values and numbers. Conversions that cannot be made throw ScriptError.
  static int32_t Int(const LuaBind::Value& o);
  static int64_t Long(const LuaBind::Value& o);
  static float Float(double o);
  static int32_t Random(int32_t min, int32_t max);  // min <= r < max; min when min == max
  static float Random(float min, float max);        // min <= r <= max
  static int GetPositionNValue(uint64_t iValue, int index);
  static uint64_t GetActivityBuyCount(uint64_t info, int index);
  static std::string MoneyFormat(int64_t number);
  static bool isNumberic(const std::string& message, int& result);
  static std::string CmycurD(double num);
  static std::string CmycurD(std::string_view numstr);

  // Texts (UTF-8; characters are counted in UTF-16 code units).
  static std::string Uid(const std::string& uid);
  static bool IsChineseChar(char16_t c);
  static bool IsChineseString(std::string_view str);
  static std::string GetCnEnSubString(std::string_view str, int length);
  static bool CheckIDCard(std::string_view idNumber);

  // Byte arrays (raw bytes in a std::string) and UTF-16LE packet fields; nullopt stands for nil.
  static std::string UTF8ToUTF16(std::string_view utf8string, int backLength);
  static std::string UTF8ToUTF16(std::string_view utf8string);
  static std::string UTF16ByteArrayToString(std::optional<std::string_view> data);
  static std::string ByteArrayUnicodeString(std::optional<std::string_view> data);
  static std::string ByteArrayToString(std::optional<std::string_view> data);
  static std::string StringToUnicodeByteArray(std::string_view msg);
  static std::string StringToUnicodeByteArray(std::optional<std::string_view> msg, int length);
  static std::string StringToByteArray(std::string_view msg);
  static std::string StringToByteArray(std::optional<std::string_view> msg, int length);
  static std::string TrimByteString(std::string_view trimStr);
  static std::optional<std::string> GetFrontBytes(std::string_view mainData, int size);
  static std::optional<std::string> GetRidOfFrontBytes(std::string_view mainData, int size);

  // Time; the epoch is 1970-01-01 UTC, date-times are local.
  struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, min = 0, sec = 0;
    bool operator==(const DateTime&) const = default;
  };
  static int64_t GetTime();
  static int64_t GetCurrentTime();
  static std::string GetTimeString(std::string_view timeStamp);
  static DateTime GetTime(std::string_view timeStamp);
  static int64_t ConvertDateTimeInt(const DateTime& time);

  // Paths; every directory path ends with "/".
  static std::string RawPath();                 // the persistent data directory
  static std::string DataAssetPath() { return "Assets/AssetBundle/"; }
  static std::string streamingAssetsPathWWW();  // the packaged content directory, as an address off Android
  static std::string AppContentPath();          // logged each call
  static bool CheckEnvironment() { return true; }

  // Small files, named relative to the persistent data directory (or by a path inside it): anything that
  // would reach outside it is refused with a ScriptError. A saved file is written whole to a temporary file
  // and renamed over the old one, so it is always either the old or the new document.
  static void SaveJsonFile(const std::string& fileName, const std::string& jsonValue);
  static bool IsExistFile(const std::string& fileName);
  static std::optional<std::string> GetJsonFile(const std::string& fileName);
  // The part after the last "/", cut before its first ".".
  static std::string GetFileName(std::string_view path);
  // Size in KiB, rounded up; a ScriptError "fileLength() fail, error:..." when it cannot be read.
  static int fileLength(const std::string& file);

  // Settings-store string arrays: the elements joined with "\n" under one key.
  static void SetStringArray(const std::string& key, const std::string& value);
  // The first element; a ScriptError for a key that is not stored.
  static std::string GetStringArray(const std::string& key);

  // MD5 of the text's bytes as 32 lower-case hex digits (upper case for MD5EncryptPassword).
  static std::string md5(std::string_view source);
  static std::string MD5EncryptPassword(std::string_view password);
  // MD5 of the file's bytes; a ScriptError "md5file() fail, error:..." when it cannot be read.
  static std::string md5file(const std::string& file);
  // Two lower-case hex digits a byte.
  static std::string GetbyteToString(std::string_view data);

  // ---- Scene nodes, click handlers, the node registry and float tweens ----
  // A missing node (null) makes an operation do nothing and a lookup give null. Where a node is asked for
  // as an engine object, a component (a transform) stands for the node it is on.
  static kiln::Node* NodeOf(const kiln::Object* go);

  // Lookup; paths are child names separated by "/".
  static kiln::Node* Child(const kiln::Object* go, std::string_view subnode);
  static kiln::Node* Peer(const kiln::Object* go, std::string_view subnode);  // below go's parent
  // The templates are defined in util/UtilNodes.h.
  template <class T>
  static T* Get(const kiln::Object* go, std::string_view subnode);
  // Destroys every T on the node, then adds a new one.
  template <class T>
  static T* Add(const kiln::Object* go);
  // The T components of every descendant of tran (not of tran itself), depth first.
  template <class T>
  static void GetAllFixedComponent(const kiln::Object* tran, std::vector<T*>& tList);
  // The component of the class registered under classname already on go, else a new one; a ScriptError
  // for a name no component class has.
  static kiln::Component* AddComponent(kiln::Node* go, std::string_view classname);
  // Always adds one of the class registered as assembly + "." + classname.
  static kiln::Component* AddComponent(kiln::Node* go, std::string_view assembly, std::string_view classname);
  static kiln::SkeletonAnimation* GetChildSkeleton(const kiln::Object* tran);

  // Changes. "Active" below means active in the hierarchy.
  static void SetAllChildrenLay(kiln::Node* target, int layer);  // target and its active descendants
  static void SendMessage(kiln::Node* go, std::string_view function, std::string_view text = {});
  // The toolkit button on btn to its normal (true) or disabled (false) state at once.
  static void SetButtonState(kiln::Node* btn, bool isEnable);
  static void ClearChild(kiln::Node* go);  // every child, from the last to the first
  static void SetLocalScale(kiln::Node* go, float size);  // a ScriptError without a node
  static void SetAnimationSpeed(kiln::Animation* ani, std::string_view aniName, float speed);
  // The state's time to 0 when there is one, then the pose applied at once in any case.
  static void ResetAnimationTime(kiln::Animation* ani, std::string_view aniName);
  // The active particle systems on go and its descendants, each alone: state != 0 plays, 0 pauses.
  static void SetParticleState(kiln::Node* go, int state);
  static void SetParticleSpeed(kiln::Node* go, float speed);
  // Seconds until the systems on transform and its active descendants are done; -1 when one loops.
  static float ParticleSystemLength(const kiln::Object* transform);

  // A click of go (through its event listener) calls luafuc(lt), or luafuc() without a table; isReset
  // replaces the click handlers there were, else the handler runs after them.
  static void AddClick(kiln::Node* go, LuaBind::Function luafuc, bool isReset, LuaBind::Table lt = {});

  // The node registry: handles are positions in GameObjectList. Bad input is logged at error level.
  static std::vector<kiln::Handle<kiln::Node>> GameObjectList;
  static int AddGameObject(kiln::Node* obj);  // the new handle, or -1
  static kiln::Node* GetGameObject(int index);
  static void SetPosition(int index, float x, float y, float z);
  static void SetPosition(kiln::Node* go, float x, float y, float z);
  static void SetLocalPosition(int index, float x, float y, float z);
  static void SetLocalPosition(kiln::Node* go, float x, float y, float z);
  static kiln::Vector3 GetPosition(int index);  // zeros for a missing node
  static kiln::Vector3 GetLocalPosition(int index);
  static void SetRotation(int index, float x, float y, float z);  // local, Euler degrees
  static void SetRotation(kiln::Node* go, float x, float y, float z);
  static void Translate(int index, float x, float y, float z, float speed);  // along the node's own axes
  static void Translate(kiln::Node* go, float x, float y, float z, float speed);
  static void ClearGameObject();

  // A tween of the running engine from startValue to endValue over time seconds; every step calls
  // setValueFunc with the value. Ease numbers as kiln::Ease; 0 is out-quadratic.
  static std::shared_ptr<kiln::Tween> To(float startValue, std::function<void(float)> setValueFunc, float endValue,
                                         float time, int ease = 0);

  // ---- Request signing, image bytes and device settings (UtilSigning.cpp, UtilDevice.cpp) ----

  // The key of urlUnLoginSignParam, shared with the request server: a deployment setting that
  // Corvid.UtilSettings copies here, never written in code and never logged.
  static std::string Key_URLEncrypt;
  // "time=" + the local time "yyyyMMddHHmmss" + "&sign=" + MD5EncryptPassword(Key_URLEncrypt + time).
  static std::string urlUnLoginSignParam();
  // md5 of the device's unique identifier without its "-".
  static std::string getMD5DeviceUniqueId();

  // "jpeg", "gif", "png" or "bmp" by the first signature that matches; none otherwise.
  static std::optional<std::string> GetImageType(std::string_view bytes);
  static bool isJPEG(std::string_view b);
  static bool isGIF(std::string_view b);
  static bool isPNG(std::string_view b);
  static bool isBMP(std::string_view b);

  static void SetScreenOrientationLeft();
  // 1 portrait: resolution (ScreenHeight, ScreenWidth) of AppConst; 3 landscape-left: (ScreenWidth,
  // ScreenHeight); other orientations log "未定义!" and keep the resolution.
  static void SetScreenOrientation(int orientation, bool fullscreen);
  static void SetQualityLevel(int level);
  static std::string GetDeviceModel();
  static void OpenURL(const std::string& url);
  static bool Isx86_64();
  // A render texture of 1024x512 (264x429 for the small scale) without a depth buffer as the target of the
  // camera on caGo, shown by the texture widget.
  static void SetRenderTexture(kiln::ui::Texture* tex, kiln::Node* caGo);
  static void SetRenderTextureSmallScale(kiln::ui::Texture* tex, kiln::Node* caGo);

  // ---- Screenshots and saved pictures (UtilCapture.cpp): frame tasks, JPEG files in the data directory ----

  using Completion = std::function<void(const std::string&)>;
  // At the end of the frame: the screen as a JPEG written to fileName (which must stay inside the data
  // directory: a ScriptError here otherwise), then onComplete with the bytes / with the file's path. A
  // screen that cannot be drawn ends the task with std::runtime_error and calls nothing.
  static kiln::Task CaptureScreenshot(const std::string& fileName, Completion onComplete);
  static kiln::Task CaptureScreen(const std::string& fileName, Completion onComplete);
  // The texture's pixels as SavedTextureName(now) in the data directory, then onComplete with its path at
  // the end of the frame; nothing for a missing texture. One that has no pixels ends with std::runtime_error.
  static kiln::Task SaveTexture(kiln::Object* tex, Completion onComplete);
  // "brask_Tex_yyyy-MM-dd HH-mm-ss.jpg".
  static std::string SavedTextureName(const DateTime& local);
};

}  // namespace Corvid
