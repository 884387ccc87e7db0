// Util: image bytes, the screen, quality levels, the device and camera output in widgets.
#include <memory>

#include "base/AppConst.h"
#include "base/Debug.h"
#include "base/ScriptError.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/QualitySettings.h"
#include "engine/RenderTexture.h"
#include "engine/Screen.h"
#include "engine/SystemInfo.h"
#include "engine/ui/Texture.h"
#include "script/RunningEngine.h"
#include "util/Util.h"

namespace Corvid {

namespace {

// substr clamps to the length of b, so input shorter than the signature compares unequal and needs
// no length check of its own.
bool StartsWith(std::string_view b, std::string_view signature) { return b.substr(0, signature.size()) == signature; }

// Makes a new render texture on each call and links both ends to it: the camera draws into it and
// the widget shows it. Both arguments are checked before anything is changed, so a ScriptError
// leaves camera and widget as they were.
void ShowCameraOutput(const char* what, kiln::ui::Texture* tex, kiln::Node* caGo, int width, int height) {
  if (!tex) throw ScriptError(std::string(what) + ": the texture widget is missing");
  kiln::Camera* camera = caGo ? caGo->GetComponent<kiln::Camera>() : nullptr;
  if (!camera) throw ScriptError(std::string(what) + ": the node has no camera");
  camera->targetTexture = std::make_shared<kiln::RenderTexture>(width, height, 0);
  // The widget gets a plain pointer here; the shared reference made above is held by the camera's
  // targetTexture, so replacing that field drops this reference.
  tex->SetMainTexture(camera->targetTexture.get());
}

}  // namespace

bool Util::isJPEG(std::string_view b) { return StartsWith(b, "\xFF\xD8"); }

// Accepts GIF87a and GIF89a. The size test comes first because b[4] and b[5] are read directly.
bool Util::isGIF(std::string_view b) {
  return b.size() >= 6 && StartsWith(b, "GIF8") && (b[4] == '7' || b[4] == '9') && b[5] == 'a';
}

bool Util::isPNG(std::string_view b) { return StartsWith(b, "\x89PNG\r\n\x1A\n"); }

bool Util::isBMP(std::string_view b) { return StartsWith(b, "BM"); }

// The four signatures start with different bytes, so at most one matches and the order of the
// tests does not affect the result. Empty or unknown bytes give nullopt.
std::optional<std::string> Util::GetImageType(std::string_view bytes) {
  if (isJPEG(bytes)) return "jpeg";
  if (isGIF(bytes)) return "gif";
  if (isPNG(bytes)) return "png";
  if (isBMP(bytes)) return "bmp";
  return std::nullopt;
}

// Turns the screen only; unlike SetScreenOrientation, it leaves the resolution alone.
void Util::SetScreenOrientationLeft() { RunningEngine().screen().SetOrientation(kiln::ScreenOrientation::LandscapeLeft); }

void Util::SetScreenOrientation(int orientation, bool fullscreen) {
  kiln::Screen& screen = RunningEngine().screen();
  // A number the platform has no orientation for leaves the orientation as it is.
  if (orientation >= static_cast<int>(kiln::ScreenOrientation::Portrait) &&
      orientation <= static_cast<int>(kiln::ScreenOrientation::AutoRotation))
    screen.SetOrientation(static_cast<kiln::ScreenOrientation>(orientation));
  // Portrait swaps the two constants, so ScreenHeight becomes the width. Other orientations inside
  // the range above have been applied by now but keep the current resolution and reach the log
  // line.
  if (orientation == static_cast<int>(kiln::ScreenOrientation::Portrait))
    screen.SetResolution(AppConst::ScreenHeight, AppConst::ScreenWidth, fullscreen);
  else if (orientation == static_cast<int>(kiln::ScreenOrientation::LandscapeLeft))
    screen.SetResolution(AppConst::ScreenWidth, AppConst::ScreenHeight, fullscreen);
  else
    Debug::Log("未定义!");
}

void Util::SetQualityLevel(int level) { RunningEngine().quality().SetQualityLevel(level, true); }

std::string Util::GetDeviceModel() { return RunningEngine().systemInfo().deviceModel(); }

void Util::OpenURL(const std::string& url) { RunningEngine().application().OpenURL(url); }

bool Util::Isx86_64() { return sizeof(void*) != 8; }

void Util::SetRenderTexture(kiln::ui::Texture* tex, kiln::Node* caGo) {
  ShowCameraOutput("SetRenderTexture", tex, caGo, 1024, 512);
}

void Util::SetRenderTextureSmallScale(kiln::ui::Texture* tex, kiln::Node* caGo) {
  ShowCameraOutput("SetRenderTextureSmallScale", tex, caGo, 264, 429);
}

}  // namespace Corvid
