// The downloader against curl: 500 bundles of 64 KiB and 5 of 32 MiB from the development update server on
// loopback, fetched by a batch download (at most ten in flight) and by `curl --parallel --parallel-max 10` in
// the same run. The batch runs in an engine on the real clock as `corvid run` does: once at the app's frame
// rate (60 fps, the engine's own frame pacing) and once with frames back to back. Prints the wall times and
// each row's ratio to curl.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/ShellRegistration.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "strata/Crc32.h"
#include "strata/DownloadVersions.h"
#include "strata/Versions.h"
#include "tools/updateserver/UpdateServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Served {
  std::string name;
  int64_t size;
  uint32_t crc;
};

std::vector<Served> MakeFiles(const fs::path& root) {
  std::vector<Served> files;
  std::mt19937_64 random(7);
  auto make = [&](const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    std::ofstream(root / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files.push_back({name, static_cast<int64_t>(size), Strata::Crc32(bytes)});
  };
  for (int i = 0; i < 500; ++i) make("small_" + std::to_string(i), 64 * 1024);
  for (int i = 0; i < 5; ++i) make("large_" + std::to_string(i), 32 * 1024 * 1024);
  return files;
}

// The batch from its start to the frame that sees it done; fps 0 runs frames back to back. The engine is made
// before the clock starts, as an app's is before its scripts start a download.
double Shell(const std::vector<Served>& files, const std::string& base, const fs::path& into, int fps, int64_t& frames) {
  std::vector<Strata::DownloadInfo> items;
  for (const auto& f : files) items.push_back({base + f.name, (into / f.name).string(), f.size, f.crc});
  Corvid::RegisterShell();  // for each engine: its start-up hooks end with the previous one
  kiln::Engine engine(kiln::EngineOptions{.clock = kiln::ClockKind::Real, .targetFrameRate = fps});
  engine.RunFrame();
  const int64_t first = engine.time().frameCount();
  const auto start = Clock::now();
  auto batch = Strata::Versions::DownloadAsync(items);
  while (!batch->isDone()) engine.RunFrame();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  frames = engine.time().frameCount() - first;
  if (!batch->error.empty()) std::fprintf(stderr, "batch failed: %s\n", batch->error.c_str());
  return seconds;
}

double Curl(const std::vector<Served>& files, const std::string& base, const fs::path& into) {
  const fs::path config = into / "curl.config";
  {
    std::ofstream out(config);
    for (const auto& f : files) out << "url = \"" << base << f.name << "\"\noutput = \"" << (into / f.name).string() << "\"\n";
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "--silent", "--no-progress-meter", "--fail", "--parallel", "--parallel-max", "10", "--config", config.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "curl failed\n");
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  const fs::path root = fs::temp_directory_path() / ("bench_download." + std::to_string(getpid()));
  fs::create_directories(root / "served");
  const auto files = MakeFiles(root / "served");
  Corvid::Tools::UpdateServer server;
  std::string error;
  if (!server.Start(root / "served", {}, error)) {
    std::fprintf(stderr, "update server: %s\n", error.c_str());
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";

  struct Row {
    const char* label;
    int fps;  // 0: frames back to back
    std::vector<double> seconds;
    std::vector<double> frames;
  };
  std::vector<Row> rows = {{"batch at 60 fps", 60, {}, {}}, {"batch, frames back to back", 0, {}, {}}};
  std::vector<double> curl;
  constexpr int kRuns = 5;
  for (int run = 0; run < kRuns; ++run) {
    for (Row& row : rows) {
      const fs::path into = root / ("shell" + std::to_string(row.fps) + "_" + std::to_string(run));
      fs::create_directories(into);
      int64_t frames = 0;
      row.seconds.push_back(Shell(files, base, into, row.fps, frames));
      row.frames.push_back(static_cast<double>(frames));
      fs::remove_all(into);
    }
    const fs::path into = root / ("curl" + std::to_string(run));
    fs::create_directories(into);
    curl.push_back(Curl(files, base, into));
    fs::remove_all(into);
  }
  const double curlSeconds = Median(curl);
  std::printf("500 x 64 KiB + 5 x 32 MiB over loopback, medians of %d runs, at most ten in flight on both sides\n",
              kRuns);
  PrintFigure("download: curl --parallel --parallel-max 10", curlSeconds, "s");
  for (const Row& row : rows) {
    const double seconds = Median(row.seconds);
    PrintFigure(std::string("download: ") + row.label, seconds, "s");
    PrintFigure(std::string("download: ") + row.label + ", frames", Median(row.frames), "frames");
    PrintFigure(std::string("download: ") + row.label + " / curl", seconds / curlSeconds, "x",
                row.fps == 60 ? AtMost(1.1) : "");
  }
  server.Stop();
  fs::remove_all(root);
  return 0;
}
