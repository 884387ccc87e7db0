#include "util/UtilDeviceBindings.h"

#include <exception>
#include <memory>
#include <optional>

#include "base/Debug.h"
#include "base/ScriptError.h"
#include "engine/Node.h"
#include "engine/ui/Texture.h"
#include "script/LuaManager.h"
#include "script/LuaState.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// What a script waits on (coroutine.www) for one of Util's frame tasks.
struct FrameTaskWait {
  bool done = false;
  std::string error;
};

kiln::Task Watch(std::shared_ptr<FrameTaskWait> wait, kiln::Task task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    wait->error = e.what();
    Debug::LogError(wait->error);
  }
  wait->done = true;
}

// Runs on the script manager, so that the scripts' own coroutines and these tasks end together.
std::shared_ptr<FrameTaskWait> Start(kiln::Task task) {
  LuaManager* manager = LuaManager::Instance();
  if (!manager) throw ScriptError("Corvid.Util: no script manager runs");
  auto wait = std::make_shared<FrameTaskWait>();
  manager->StartTask(Watch(wait, std::move(task)));
  return wait;
}

// A script function as a completion; its handle goes with the task.
Util::Completion Completion(std::optional<LuaBind::Function> f) {
  if (!f || !*f) return {};
  return [f = std::make_shared<LuaBind::Function>(std::move(*f))](const std::string& result) {
    LuaState::LogFailure(f->Call(result));
  };
}

}  // namespace

void BindUtilDeviceMembers(lua_State* L) {
  LuaBind::Class<Util>(L, "Corvid.Util")
      .StaticProperty("Key_URLEncrypt", &Util::Key_URLEncrypt)
      .Static("urlUnLoginSignParam", &Util::urlUnLoginSignParam)
      .Static("getMD5DeviceUniqueId", &Util::getMD5DeviceUniqueId)
      // Image bytes are a Lua string; nil or unknown bytes give nil.
      .Static("GetImageType",
              [](std::optional<std::string_view> bytes) { return bytes ? Util::GetImageType(*bytes) : std::nullopt; })
      .Static("SetScreenOrientationLeft", &Util::SetScreenOrientationLeft)
      .Static("SetScreenOrientation", &Util::SetScreenOrientation)
      .Static("SetQualityLevel", &Util::SetQualityLevel)
      .Static("GetDeviceModel", &Util::GetDeviceModel)
      .Static("OpenURL", &Util::OpenURL)
      .Static("Isx86_64", &Util::Isx86_64)
      .Static("SetRenderTexture", &Util::SetRenderTexture)
      .Static("SetRenderTextureSmallScale", &Util::SetRenderTextureSmallScale)
      // Frame tasks, started at once; the handle's isDone turns true when the task has ended.
      .Static("CaptureScreenshot",
              [](const std::string& fileName, std::optional<LuaBind::Function> onComplete) {
                return Start(Util::CaptureScreenshot(fileName, Completion(std::move(onComplete))));
              })
      .Static("CaptureScreen",
              [](const std::string& fileName, std::optional<LuaBind::Function> onComplete) {
                return Start(Util::CaptureScreen(fileName, Completion(std::move(onComplete))));
              })
      .Static("SaveTexture", [](kiln::Object* tex, std::optional<LuaBind::Function> onComplete) {
        return Start(Util::SaveTexture(tex, Completion(std::move(onComplete))));
      });
  LuaBind::Class<FrameTaskWait>(L, "Corvid.Util.FrameTask")
      .ReadOnly("isDone", &FrameTaskWait::done)
      .ReadOnly("error", &FrameTaskWait::error);
}

}  // namespace Corvid
