// What the frame buffer costs a frame that asks for no picture: frames of the demo's hall panel on the virtual
// clock. Built twice: bench_frame_cost with the screenshot option wired in as `corvid run` has it (a picture
// asked for at a frame the run never reaches, so every frame checks and none draws), and
// bench_frame_cost_plain without the drawing code linked at all. The first runs the second (beside it) in
// turns with itself, nine rounds, and prints the median of the rounds' ratios: on a shared machine one pair
// of runs moves by more than the difference looked for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/DemoHall.h"
#include "engine/LogOutput.h"
#ifdef CORVID_BENCH_SCREENSHOTS
#include "tools/corvid/Screenshots.h"
#endif

namespace {

DemoHall* g_hall = nullptr;
constexpr int kRounds = 9;

void BM_Frame(benchmark::State& state) {
  for (auto _ : state) g_hall->engine.RunFrame();
}
BENCHMARK(BM_Frame);

#ifdef CORVID_BENCH_SCREENSHOTS
constexpr const char* kLabel = "hall frame, no picture asked, frame buffer built in";
// The median time the plain build prints, read from its figure line; none when it cannot be run.
std::optional<double> PlainFrame(const char* self) {
  const std::filesystem::path plain = std::filesystem::path(self).parent_path() / "bench_frame_cost_plain";
  const std::string command = "'" + plain.string() + "' --benchmark_repetitions=7";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  char line[512];
  std::optional<double> time;
  while (std::fgets(line, sizeof line, pipe.get())) {
    const std::string text = line;
    if (text.find("= " + std::string("hall frame, no picture asked, frame buffer left out")) != std::string::npos)
      time = std::strtod(text.c_str() + text.find('|') + 1, nullptr);
  }
  return time;
}
#else
constexpr const char* kLabel = "hall frame, no picture asked, frame buffer left out";
#endif

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  DemoHall hall;
  g_hall = &hall;
#ifdef CORVID_BENCH_SCREENSHOTS
  Corvid::Tools::Screenshots screenshots({"1000000000000:never.jpg"}, {}, {});
  hall.engine.SetFrameHook([&screenshots](kiln::Engine& e) { screenshots.Frame(e); });
#else
  // `corvid run` always has a frame hook (timeline, keys, status area): only the screenshots' step differs.
  hall.engine.SetFrameHook([](kiln::Engine&) {});
#endif
  RatioReporter reporter;
#ifdef CORVID_BENCH_SCREENSHOTS
  std::vector<char*> args = RatioReporter::DefaultArguments(argc, argv);
  args.push_back(const_cast<char*>("--benchmark_repetitions=7"));
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  std::vector<double> ratios;
  std::optional<std::pair<double, std::string>> frame;
  for (int round = 0; round < kRounds; ++round) {
    const auto plain = PlainFrame(argv[0]);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    frame = reporter.Time("BM_Frame");
    if (!plain || !(*plain > 0) || !frame) {
      std::fprintf(stderr, "bench_frame_cost: bench_frame_cost_plain did not run\n");
      return 1;
    }
    ratios.push_back(frame->first / *plain);
  }
  std::sort(ratios.begin(), ratios.end());
  PrintFigure(kLabel, frame->first, frame->second);
  PrintFigure("hall frame: frame buffer built in / left out (median of 9)", ratios[ratios.size() / 2], "x",
              "equal within noise");
  PrintFigure("  the rounds' lowest ratio", ratios.front(), "x");
  PrintFigure("  the rounds' highest ratio", ratios.back(), "x");
#else
  reporter.RunAll(argc, argv);
  const auto frame = reporter.Time("BM_Frame");
  if (!frame) return 1;
  PrintFigure(kLabel, frame->first, frame->second);
#endif
  benchmark::Shutdown();
  return 0;
}
