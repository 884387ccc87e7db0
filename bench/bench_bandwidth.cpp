// How closely the shared bandwidth limit holds: 1, 4 and 10 downloads from the development update server
// on loopback with Download::MaxBandwidth set, each run for ten seconds; the bytes fetched in that window
// over its length, against the limit. The link itself is far faster, so the limit is all that binds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/ShellRegistration.h"
#include "bench/BenchReport.h"
#include "engine/Engine.h"
#include "engine/LogOutput.h"
#include "strata/Download.h"
#include "tools/updateserver/UpdateServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kLimit = 4 * 1024 * 1024;
constexpr auto kWindow = std::chrono::seconds(10);
// Longer than one download can get in the window, so none finishes early.
constexpr size_t kFileBytes = 64 * 1024 * 1024;

// One served file, fetched under a different query by each download; removed at exit.
struct Served {
  fs::path dir = fs::temp_directory_path() / ("corvid-bench-bandwidth-" + std::to_string(::getpid()));
  Corvid::Tools::UpdateServer server;
  std::string url;

  Served() {
    fs::remove_all(dir);
    fs::create_directories(dir / "served");
    std::string bytes(kFileBytes, '\0');
    std::mt19937_64 random(3);
    for (size_t i = 0; i < bytes.size(); i += 8) {
      const uint64_t r = random();
      std::copy_n(reinterpret_cast<const char*>(&r), 8, bytes.data() + i);
    }
    std::ofstream(dir / "served/big.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    if (!server.Start(dir / "served", {}, error)) {
      std::fprintf(stderr, "update server: %s\n", error.c_str());
      std::exit(1);
    }
    url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big.bin?";
  }
  ~Served() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Served& TheServer() {
  static Served served;
  return served;
}

// Manual time: the window as it ran. Bytes processed: what the downloads fetched in it.
void BM_Bandwidth(benchmark::State& state) {
  Served& served = TheServer();
  const int downloads = static_cast<int>(state.range(0));
  int64_t fetched = 0;
  int run = 0;
  for (auto _ : state) {
    // Hooks and download settings are each engine's: set for every run.
    Corvid::RegisterShell();
    Strata::Download::MaxBandwidth = kLimit;
    // The real clock at the app's frame rate, as a user runs it: a virtual frame would wait for the transfers.
    kiln::Engine engine(kiln::EngineOptions{.clock = kiln::ClockKind::Real, .targetFrameRate = 60});
    std::vector<std::shared_ptr<Strata::Download>> started;
    const fs::path into = served.dir / ("run" + std::to_string(run++));
    const auto start = Clock::now();
    for (int i = 0; i < downloads; ++i)
      started.push_back(Strata::Download::DownloadAsync(served.url + std::to_string(run) + "." + std::to_string(i),
                                                        (into / std::to_string(i)).string(), {},
                                                        static_cast<int64_t>(kFileBytes)));
    while (Clock::now() - start < kWindow) {
      engine.RunFrame();
    }
    int64_t bytes = 0;
    for (const auto& download : started) bytes += download->downloadedBytes();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    fetched += bytes;
    for (const auto& download : started)
      if (download->isDone()) state.SkipWithError(("ended early: " + download->error()).c_str());
    Strata::Download::ClearAllDownloads();
    fs::remove_all(into);
  }
  state.SetBytesProcessed(fetched);
}

BENCHMARK(BM_Bandwidth)->Arg(1)->Arg(4)->Arg(10)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

// The median bytes per second of each download count against the limit.
void PrintAgainstLimit(const RatioReporter& reporter) {
  std::printf("\nmeasured over %lld s against MaxBandwidth %.2f MiB/s, median of 3:\n",
              static_cast<long long>(kWindow.count()), static_cast<double>(kLimit) / (1 << 20));
  for (const auto& [name, rate] : reporter.rates())
    PrintFigure(name + " rate / limit", rate / static_cast<double>(kLimit), "x", "0.95x to 1.05x");
}

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  TheServer();
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  PrintAgainstLimit(reporter);
  benchmark::Shutdown();
  return 0;
}
