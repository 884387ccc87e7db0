#include "util/UtilDeviceBindings.h"

#include "engine/Node.h"
#include "engine/ui/Texture.h"
#include "script/lua/LuaBind.h"
#include "util/Util.h"

namespace Corvid {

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
      .Static("SetRenderTextureSmallScale", &Util::SetRenderTextureSmallScale);
}

}  // namespace Corvid
