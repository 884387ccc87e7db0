// A screenshot of the demo's hall panel at 1280x720: drawing the widgets into the frame buffer and encoding
// the picture as JPEG at quality 75, as `corvid run --screenshot` and the screenshot functions do, against
// libjpeg-turbo's own tjCompress2 of the same pixels with the same settings.
#include <turbojpeg.h>

#include <cstdio>
#include <string>

#include "bench/BenchReport.h"
#include "bench/DemoHall.h"
#include "engine/Image.h"
#include "engine/LogOutput.h"
#include "engine/draw/FrameBuffer.h"

namespace {

DemoHall* g_hall = nullptr;
kiln::Image g_picture;

void BM_TjCompress(benchmark::State& state) {
  tjhandle tj = tjInitCompress();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, g_picture.pixels.data(), g_picture.width, 0, g_picture.height, TJPF_RGB, &out, &size, TJSAMP_420,
                    75, 0) != 0)
      state.SkipWithError("tjCompress2 failed");
    benchmark::DoNotOptimize(size);
    tjFree(out);
  }
  tjDestroy(tj);
}

void BM_Draw(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kiln::DrawScreen(g_hall->engine).pixels.data());
}

void BM_DrawAndEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kiln::EncodeJpeg(kiln::DrawScreen(g_hall->engine), 75).size());
}

BENCHMARK(BM_TjCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAndEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  DemoHall hall;
  g_hall = &hall;
  g_picture = kiln::DrawScreen(hall.engine);
  if (g_picture.width != 1280 || g_picture.height != 720) DemoHall::Fail("the picture is not 1280x720");
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  const auto base = reporter.Time("BM_TjCompress"), draw = reporter.Time("BM_Draw"),
             shot = reporter.Time("BM_DrawAndEncode");
  if (base && shot && draw && base->first > 0) {
    PrintFigure("hall panel screenshot 1280x720: draw + JPEG 75", shot->first, shot->second, "the figure only");
    PrintFigure("  of which drawing", draw->first, draw->second, "the figure only");
    PrintFigure("screenshot / tjCompress2 of the same pixels", shot->first / base->first, "x", "the figure only");
  }
  benchmark::Shutdown();
  return 0;
}
