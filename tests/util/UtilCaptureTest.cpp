/*
 * Follows pictures from the engine to JPEG files in the data directory: the screen, and a
 * texture's pixels. A script call returns a task, a frame has to run before the callback hears the
 * path or the bytes, and the file is then decoded with libjpeg-turbo to prove that it is a real
 * picture. The Lua list heard records each callback with its frame number, so the tests can check
 * when it came as well as what it carried. Bad names raise an error at the call, and unusable
 * textures give a task that is already done.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "engine/Application.h"
#include "engine/EncodedAsset.h"
#include "engine/Screen.h"
#include "engine/TextAsset.h"
#include "tests/support/TinyPng.h"
#include "tests/util/UtilEngineFixture.h"
#include "util/Util.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Corvid::Util;

struct JpegSize {
  int width = 0, height = 0;
};

// What libjpeg-turbo makes of the bytes: their size once fully decoded, or none.
std::optional<JpegSize> DecodeJpeg(const std::string& bytes) {
  tjhandle handle = tjInitDecompress();
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  std::optional<JpegSize> size;
  // The header comes first because its width and height determine the size of the pixel buffer.
  if (tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling, &colorspace) == 0) {
    // TJPF_RGB takes three bytes per pixel; the cast makes the multiplication run in size_t
    // instead of int.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    // A pitch of 0 means tightly packed rows, which matches the buffer. Size is set only after
    // this succeeds, so a readable header alone is not enough.
    if (tjDecompress2(handle, data, bytes.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) == 0)
      size = JpegSize{width, height};
  }
  // Reached on failure as well as success, so the handle is released either way.
  tjDestroy(handle);
  return size;
}

class UtilCapture : public UtilEngine {
 protected:
  void SetUp() override {
    UtilEngine::SetUp();
    // hear appends instead of overwriting, so #heard exposes a callback that came twice or not at
    // all.
    Lua("heard = {} function hear(v) heard[#heard + 1] = {v = v, frame = kiln.Time.frameCount} end");
  }
  // Pushes under the base type so that one helper serves both the texture and the text asset.
  void SetGlobal(const char* name, kiln::Object* object) const {
    LuaBind::Stack<kiln::Object*>::push(lua->state()->L(), object);
    lua_setglobal(lua->state()->L(), name);
  }
  int64_t Frame() const { return engine->time().frameCount(); }
};

TEST_F(UtilCapture, TheScreenIsWrittenAsAJpegAndThePathHeardOneFrameLater) {
  // The old content is no JPEG, so the decode below would fail if the file were not replaced.
  WriteFile(Data("shot.jpg"), "an older picture");
  const int64_t called = Frame();
  Lua("task = U.CaptureScreen('shot.jpg', hear)");
  // The call only starts the capture: nothing has been heard and the task is still open until a
  // frame runs.
  EXPECT_EQ(Run("return #heard .. tostring(task.isDone)"), "ok:0false");
  Frames(1);
  const std::string path = engine->application().persistentDataPath() + "/shot.jpg";
  EXPECT_EQ(Run("return heard[1].v"), "ok:" + path);
  EXPECT_EQ(Run("return heard[1].frame"), "ok:" + std::to_string(called + 1));
  const auto size = DecodeJpeg(ReadBytes(path));
  ASSERT_TRUE(size) << "the file is a JPEG";
  EXPECT_EQ(size->width, engine->screen().width());
  EXPECT_EQ(size->height, engine->screen().height());
  EXPECT_EQ(log.Count(kiln::LogLevel::Info, "截屏了一张图片: " + path), 1u) << log.Dump();
  Frames(1);
  // The joined text reads isDone, error, count: "true1" means finished, no error text and still a
  // single callback.
  EXPECT_EQ(Run("return tostring(task.isDone) .. task.error .. #heard"), "ok:true1");
}

TEST_F(UtilCapture, AScreenshotHandsOverTheBytesItWrote) {
  Lua("coroutine.start(function() local t = U.CaptureScreenshot('pics/s.jpg', hear) coroutine.www(t) done = t.isDone end)");
  // Made after the script's call and before any frame runs, so the call itself does not need the
  // directory to exist.
  fs::create_directories(Data("pics"));
  Frames(3);
  EXPECT_EQ(Run("return done"), "ok:true") << "scripts wait for the task with coroutine.www";
  const std::string bytes = ReadBytes(Data("pics/s.jpg"));
  ASSERT_FALSE(bytes.empty());
  // The type is returned only when the bytes heard equal the file's; a mismatch would print false
  // instead of jpeg.
  EXPECT_EQ(Run("return heard[1].v == U.GetJsonFile('pics/s.jpg') and U.GetImageType(heard[1].v)"), "ok:jpeg");
  EXPECT_TRUE(DecodeJpeg(bytes));
}

TEST_F(UtilCapture, NamesOutsideTheDataDirectoryAreRefusedAtTheCall) {
  for (const char* call : {"U.CaptureScreen('../out.jpg', hear)", "U.CaptureScreenshot('/tmp/out.jpg', hear)"}) {
    const std::string result = Run(call);
    EXPECT_NE(result.find("is not a file inside the data directory"), std::string::npos) << call << ": " << result;
  }
  // Frames run after the refusal to show that no capture was left pending that would call back
  // later.
  Frames(2);
  EXPECT_EQ(Run("return #heard"), "ok:0");
  EXPECT_FALSE(fs::exists(dir / "out.jpg"));
}

TEST_F(UtilCapture, ATextureIsSavedUnderTheTimeOfTheSave) {
  kiln::EncodedAsset texture("bg", kiln::AssetType::Texture, "Assets/Hall/bg.png", kTinyPng);
  SetGlobal("tex", &texture);
  const int64_t called = Frame();
  Lua("task = U.SaveTexture(tex, hear)");
  EXPECT_EQ(Run("return #heard"), "ok:0") << "heard at the end of the frame";
  Frames(1);
  // Drops the "ok:" that Run puts in front of a result.
  const std::string heard = Run("return heard[1].v").substr(3);
  EXPECT_EQ(Run("return heard[1].frame"), "ok:" + std::to_string(called + 1));
  std::smatch m;
  const std::string prefix = engine->application().persistentDataPath() + "/";
  // Has to hold before the prefix is cut off below, or the remainder would not be the file name.
  ASSERT_EQ(heard.rfind(prefix, 0), 0u) << heard;
  const std::string name = heard.substr(prefix.size());
  // Only the shape of the name is checked, as the time depends on the clock; exact formatting is
  // covered by UtilSavedTextureName.
  ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(brask_Tex_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.jpg)"))) << name;
  const auto size = DecodeJpeg(ReadBytes(heard));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 2);
  EXPECT_EQ(size->height, 2);
  EXPECT_EQ(log.Count(kiln::LogLevel::Info, "保存了一张图片: " + heard), 1u) << log.Dump();
  EXPECT_EQ(Run("return tostring(task.isDone) .. task.error"), "ok:true");
}

// Neither call reaches the callback. A nil texture gives a finished task, and an asset without
// pixels gives a finished task whose error names it.
TEST_F(UtilCapture, AMissingTextureEndsAtOnceAndOneWithoutPixelsFails) {
  EXPECT_EQ(Run("local t = U.SaveTexture(nil, hear) return t.isDone"), "ok:true");
  kiln::TextAsset text("notes", "not a picture");
  SetGlobal("text", &text);
  Lua("bad = U.SaveTexture(text, hear)");
  EXPECT_EQ(Run("return tostring(bad.isDone) .. ' ' .. bad.error"), "ok:true SaveTexture: 'notes' is no texture with pixels");
  Frames(2);
  EXPECT_EQ(Run("return #heard"), "ok:0");
  size_t files = 0;
  // Counts by prefix because the rest of a saved name depends on the time of saving.
  for (const auto& entry : fs::directory_iterator(Data("")))
    if (entry.path().filename().string().starts_with("brask_Tex_")) ++files;
  EXPECT_EQ(files, 0u);
}

// Fields run from year to second and the month counts from 1, unlike in std::tm. Single digits are
// padded, so 5 becomes 05.
TEST(UtilSavedTextureName, IsTheLocalDateAndTimeWithDashes) {
  const std::pair<Util::DateTime, const char*> cases[] = {
      {{2024, 5, 6, 7, 8, 9}, "brask_Tex_2024-05-06 07-08-09.jpg"},
      {{1999, 12, 31, 23, 59, 58}, "brask_Tex_1999-12-31 23-59-58.jpg"},
  };
  for (const auto& [time, name] : cases) EXPECT_EQ(Util::SavedTextureName(time), name);
}

}  // namespace
}  // namespace corvid::test
