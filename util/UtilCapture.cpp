// Util: screenshots and saved pictures, JPEG files in the persistent data directory.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/Debug.h"
#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/draw/FrameBuffer.h"
#include "script/RunningEngine.h"
#include "util/Util.h"
#include "util/UtilDataFiles.h"
#include "util/UtilDetail.h"

namespace fs = std::filesystem;

namespace Corvid {

namespace {

// Where a picture goes, and the path as scripts and the log see it: the data directory + "/" + the name.
struct Target {
  fs::path file;
  std::string shown;
};

Target InData(const char* what, const std::string& fileName) {
  const fs::path file = detail::InsideData(fileName, std::string(what) + ": ");
  if (fs::path(fileName).is_absolute()) return {file, fileName};
  return {file, RunningEngine().application().persistentDataPath() + "/" + fileName};
}

// Replaces a file of the same name; throws std::runtime_error.
void Write(const Target& target, const std::string& jpeg, const char* logText) {
  if (jpeg.empty()) throw std::runtime_error(target.shown + ": the picture could not be encoded");
  try {
    detail::ReplaceDurably(target.file, jpeg);
  } catch (const std::system_error& e) {
    throw std::runtime_error(target.shown + ": " + e.what());
  }
  Debug::Log(logText + target.shown);
}

// The screen is drawn at the end of the frame the task starts in (the coming one, between frames). Once
// that frame's end has passed, the picture has been written, or the drawing failed (the engine logged why).
kiln::Task CaptureTask(Target target, bool giveBytes, Util::Completion onComplete) {
  auto failure = std::make_shared<std::optional<std::string>>();
  kiln::CaptureAtEndOfFrame(RunningEngine(), [=](const kiln::Image& screen) {
    try {
      const std::string jpeg = kiln::EncodeJpeg(screen, kiln::kScreenshotJpegQuality);
      Write(target, jpeg, "截屏了一张图片: ");
      *failure = "";
      if (onComplete) onComplete(giveBytes ? jpeg : target.shown);
    } catch (const std::exception& e) {
      *failure = e.what();
    }
  });
  co_await kiln::EndOfFrame();
  co_await kiln::NextFrame();
  if (!*failure) throw std::runtime_error(target.shown + ": the screen could not be drawn");
  if (!(*failure)->empty()) throw std::runtime_error(**failure);
}

kiln::Task SaveTextureTask(kiln::Handle<kiln::Object> tex, Util::Completion onComplete) {
  if (!tex) co_return;
  const fs::path folder = RunningEngine().application().persistentDataPath();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("SaveTexture: " + folder.string() + ": " + ec.message());
  const std::string name = Util::SavedTextureName(detail::LocalNow());
  const Target target{folder / name, folder.string() + "/" + name};
  const kiln::Image* pixels = kiln::TexturePixels(tex.get());
  if (!pixels) throw std::runtime_error("SaveTexture: '" + tex->name() + "' is no texture with pixels");
  Write(target, kiln::EncodeJpeg(*pixels, kiln::kScreenshotJpegQuality), "保存了一张图片: ");
  Util::ClearMemory();
  kiln::AssetBundle::UnloadUnusedAssets();
  co_await kiln::EndOfFrame();
  if (onComplete) onComplete(target.shown);
}

}  // namespace

kiln::Task Util::CaptureScreenshot(const std::string& fileName, Completion onComplete) {
  return CaptureTask(InData("CaptureScreenshot", fileName), true, std::move(onComplete));
}

kiln::Task Util::CaptureScreen(const std::string& fileName, Completion onComplete) {
  return CaptureTask(InData("CaptureScreen", fileName), false, std::move(onComplete));
}

kiln::Task Util::SaveTexture(kiln::Object* tex, Completion onComplete) {
  return SaveTextureTask(kiln::Handle<kiln::Object>(tex), std::move(onComplete));
}

std::string Util::SavedTextureName(const DateTime& local) {
  char text[64];
  std::snprintf(text, sizeof text, "brask_Tex_%04d-%02d-%02d %02d-%02d-%02d.jpg", local.year, local.month, local.day,
                local.hour, local.min, local.sec);
  return text;
}

}  // namespace Corvid
