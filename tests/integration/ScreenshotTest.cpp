// `corvid run --screenshot` and `corvid demo --screenshot`: the files are JPEGs that libjpeg-turbo reads
// back, and the widgets show where the demo's scene and prefab put them.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "tests/integration/CorvidProcess.h"
#include "tests/integration/PackageFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPaths.h"
#include "tools/corvid/DemoWorkspace.h"
#include "tools/updateserver/UpdateServer.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// Read by libjpeg-turbo itself, not by the shell's decoder.
Picture ReadJpeg(const fs::path& file) {
  const std::string bytes = ReadBytes(file);
  Picture p;
  tjhandle tj = tjInitDecompress();
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int subsampling = 0, colorspace = 0;
  if (bytes.size() > 2 && tjDecompressHeader3(tj, data, bytes.size(), &p.width, &p.height, &subsampling, &colorspace) == 0) {
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    if (tjDecompress2(tj, data, bytes.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB, 0) != 0) p = {};
  }
  tjDestroy(tj);
  return p;
}

struct Rgb {
  int r, g, b;
};

// A rectangle of the picture in pixels from the top-left, from one in UI units of a 1280x720 root (one unit a
// pixel, origin at the centre, y up): a widget's position and size as its scene file gives them.
struct Box {
  int x0, y0, x1, y1;
  static Box Widget(int x, int y, int width, int height) {
    return {640 + x - width / 2, 360 - y - height / 2, 640 + x + width / 2, 360 - y + height / 2};
  }
  Box Inset(int d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
};

Rgb Mean(const Picture& p, const Box& b) {
  double r = 0, g = 0, bl = 0;
  const int n = (b.x1 - b.x0) * (b.y1 - b.y0);
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const uint8_t* c = p.At(x, y);
      r += c[0], g += c[1], bl += c[2];
    }
  return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(bl / n)};
}

// The pixels of the box whose every channel is above `above` (or, for a negative value, below -above).
int Count(const Picture& p, const Box& b, int above) {
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) {
      const uint8_t* c = p.At(x, y);
      const bool lit = above >= 0 ? c[0] > above && c[1] > above && c[2] > above
                                  : c[0] < -above && c[1] < -above && c[2] < -above;
      n += lit;
    }
  return n;
}

void ExpectColour(const Picture& p, const Box& b, Rgb want, const char* what) {
  const Rgb got = Mean(p, b);
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.r, want.r, 8);
  EXPECT_NEAR(got.g, want.g, 8);
  EXPECT_NEAR(got.b, want.b, 8);
}

TEST(Screenshot, ABadValueEndsTheRunBeforeItStarts) {
  PackageCopy app;
  for (const char* value : {"0:shot.png", "shot.png", "2:shot.gif", "2:", "x:shot.jpg", "-3:shot.jpg", "2 :shot.png"}) {
    SCOPED_TRACE(value);
    const RunResult r = app.Run({"--frames", "3", "--screenshot", "1:fine.png", "--screenshot", value});
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
  TempDir out;
  const struct {
    std::string value;
    const char* error;
  } late[] = {
      {"9:" + (out.path() / "late.png").string(), "the run ended before frame 9"},
      {"2:" + (out.path() / "no/such/folder/shot.jpg").string(), "cannot write"},
  };
  for (const auto& c : late) {
    SCOPED_TRACE(c.value);
    const RunResult r = app.Run({"--frames", "3", "--screenshot", c.value});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("--screenshot " + c.value + ": " + c.error), std::string::npos) << r.err;
  }
  // Both kinds of file, several in one run, each of the screen's size.
  const RunResult r = app.Run({"--frames", "3", "--screen", "320x200", "--screenshot", "1:" + (out.path() / "a.PNG").string(),
                               "--screenshot", "3:" + (out.path() / "b.jpeg").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto png = kiln::DecodeImage(ReadBytes(out.path() / "a.PNG"), nullptr);
  ASSERT_TRUE(png);
  EXPECT_EQ(ReadBytes(out.path() / "a.PNG").substr(1, 3), "PNG");
  EXPECT_EQ(png->width, 320);
  const Picture jpeg = ReadJpeg(out.path() / "b.jpeg");
  EXPECT_EQ(jpeg.width, 320);
  EXPECT_EQ(jpeg.height, 200);
}

// HallPanel.prefab: a #1b3a2b background of the screen's size, the title (600x60 at (0, 280)), the avatar
// texture (96x96 at (-500, 250)), the Tables button (#d9a441, 240x80 at (0, -200)) with its caption.
TEST(Screenshot, TheDemoPicturesTheHallPanelWhileItShows) {
  TempDir out;
  const fs::path file = out.path() / "hall.jpg";
  const RunResult r = RunCorvid({"demo", "--clock", "virtual", "--data", (out.path() / "data").string(),
                                 "--screenshot", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.Count("screenshot of frame"), 1u) << r.out;
  const Picture p = ReadJpeg(file);
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);

  const Rgb background{0x1b, 0x3a, 0x2b};
  ExpectColour(p, {0, 0, 40, 40}, background, "top-left corner");
  ExpectColour(p, {1240, 680, 1280, 720}, background, "bottom-right corner");
  const Box button = Box::Widget(0, -200, 240, 80);
  ExpectColour(p, {button.x0 + 4, button.y0 + 4, button.x0 + 40, button.y1 - 4}, {0xd9, 0xa4, 0x41}, "the button's left end");
  ExpectColour(p, {button.x0 - 30, button.y0, button.x0 - 6, button.y1}, background, "left of the button");
  EXPECT_GT(Count(p, Box::Widget(0, -200, 200, 40), 180), 40) << "the caption's white text (the button is below 180 in green and blue)";

  // The avatar shows its texture: on average the decoded file's colour.
  const auto avatar =
      kiln::DecodeImage(ReadBytes(fs::path(SourceDir()) / "content/demo-source/assets/Assets/UI/Icons/avatar.png"), nullptr);
  ASSERT_TRUE(avatar);
  double sum[3] = {};
  for (int y = 0; y < avatar->height; ++y)
    for (int x = 0; x < avatar->width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += avatar->At(x, y)[c];
  const double pixels = static_cast<double>(avatar->width) * avatar->height;
  ExpectColour(p, Box::Widget(-500, 250, 96, 96).Inset(4),
               {static_cast<int>(sum[0] / pixels), static_cast<int>(sum[1] / pixels), static_cast<int>(sum[2] / pixels)},
               "the avatar");

  EXPECT_GT(Count(p, Box::Widget(0, 280, 600, 60), 200), 100) << "the title's text";
  EXPECT_EQ(Count(p, {300, 115, 980, 215}, 120), 0) << "nothing between the title and the tables line";
}

// A first start on the demo's update server: the loading scene asks before it downloads, and with nobody to
// answer the question stays up. Loading.kiln: a #10243a background, the box's #e8e2d0 frame (720x320 at the
// centre), its text (660x160 at (0, 50), dark), Confirm (#3c8d5a) and Cancel (#9a4a3c), 200x64 at (-140, -100)
// and (140, -100), with white captions.
TEST(Screenshot, TheLoadingSceneShowsItsQuestion) {
  Corvid::Tools::DemoWorkspace workspace;
  Corvid::Tools::UpdateServer updates;
  std::string error;
  ASSERT_TRUE(workspace.Create(error)) << error;
  ASSERT_TRUE(updates.Start(workspace.server(), {}, error)) << error;
  const std::string address = "http://127.0.0.1:" + std::to_string(updates.port());
  ASSERT_TRUE(workspace.Fill(fs::path(SourceDir()) / "content/demo", address, error)) << error;
  TempDir out;
  const fs::path file = out.path() / "loading.jpg";
  const RunResult r = RunPackage(workspace.app(), out.path() / "data",
                                 {"--frames", "40", "--log-frames", "--set", "Strata.Example.Startup.downloadURL=" + address + "/",
                                  "--screenshot", "40:" + file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ASSERT_EQ(r.Count("count files has being updated."), 1u) << r.out;
  const Picture p = ReadJpeg(file);
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);

  ExpectColour(p, {0, 0, 200, 150}, {0x10, 0x24, 0x3a}, "the background");
  const Box frame = Box::Widget(0, 0, 720, 320);
  ExpectColour(p, {frame.x0 - 30, frame.y0, frame.x0 - 6, frame.y1}, {0x10, 0x24, 0x3a}, "left of the box");
  ExpectColour(p, {frame.x0 + 4, frame.y0 + 4, frame.x0 + 24, frame.y1 - 4}, {0xe8, 0xe2, 0xd0}, "the box's left edge");
  const Box confirm = Box::Widget(-140, -100, 200, 64), cancel = Box::Widget(140, -100, 200, 64);
  ExpectColour(p, {confirm.x0 + 3, confirm.y0 + 3, confirm.x0 + 20, confirm.y1 - 3}, {0x3c, 0x8d, 0x5a}, "Confirm");
  ExpectColour(p, {cancel.x0 + 3, cancel.y0 + 3, cancel.x0 + 20, cancel.y1 - 3}, {0x9a, 0x4a, 0x3c}, "Cancel");
  EXPECT_GT(Count(p, Box::Widget(-140, -100, 180, 48), 200), 40) << "Confirm's caption";
  EXPECT_GT(Count(p, Box::Widget(140, -100, 180, 48), 200), 40) << "Cancel's caption";

  const Box text = Box::Widget(0, 50, 660, 160);
  EXPECT_GT(Count(p, text, -90), 300) << "the question's dark text";
  EXPECT_EQ(Count(p, {frame.x0 + 4, text.y1 + 2, frame.x1 - 4, confirm.y0 - 2}, -90), 0) << "under the text, over the buttons";
}

}  // namespace
}  // namespace corvid::test
