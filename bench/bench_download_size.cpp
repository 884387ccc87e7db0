// How fast the download-size check reads present bundles, against reading the same files unchecked.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "engine/LogOutput.h"
#include "strata/Crc32.h"
#include "strata/GetDownloadSize.h"
#include "strata/Manifest.h"
#include "strata/Operation.h"
#include "strata/Updater.h"
#include "strata/Versions.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 2000;
constexpr size_t kBundleSize = 512 * 1024;
constexpr int64_t kTotal = int64_t{kBundles} * kBundleSize;

// The bundles, written once per run and loaded as one manifest; removed at exit.
struct Bundles {
  fs::path dir = fs::temp_directory_path() / ("corvid-bench-download-size-" + std::to_string(::getpid()));
  std::vector<std::string> files;

  Bundles() {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Strata::Versions::DownloadDataPath = dir.string();
    std::mt19937_64 random(7);
    std::string content(kBundleSize, '\0');
    std::vector<Strata::ManifestBundle> records;
    for (int i = 0; i < kBundles; ++i) {
      for (size_t at = 0; at < content.size(); at += 8) {
        const uint64_t r = random();
        std::memcpy(content.data() + at, &r, 8);
      }
      Strata::ManifestBundle bundle;
      bundle.id = i;
      bundle.name = "bundle" + std::to_string(i);
      bundle.nameWithAppendHash = bundle.name + "_" + std::to_string(i * 7919) + ".kiln3d";
      bundle.size = static_cast<int64_t>(content.size());
      bundle.crc = Strata::Crc32(content);
      files.push_back((dir / bundle.nameWithAppendHash).string());
      std::ofstream(files.back(), std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
      records.push_back(std::move(bundle));
    }
    auto manifest = std::make_shared<Strata::Manifest>("bench");
    if (std::string fault = manifest->SetBundles(std::move(records)); !fault.empty()) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      std::exit(1);
    }
    Strata::Versions::Override(manifest);
  }
  ~Bundles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Bundles& TheBundles() {
  static Bundles bundles;
  return bundles;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Baseline: every byte of every file read into a buffer, nothing computed.
void BM_ReadFiles(benchmark::State& state) {
  const auto& files = TheBundles().files;
  // Cache-line aligned, as a misaligned target slows the kernel's copy down several times.
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, 128 * 1024)), &std::free);
  for (auto _ : state) {
    int64_t read = 0;
    for (const std::string& file : files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t got; (got = ::read(fd, buffer.get(), 128 * 1024)) > 0;) read += got;
      ::close(fd);
    }
    benchmark::DoNotOptimize(read);
    if (read != kTotal) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

// The same read on two threads, each taking the next file not taken: what the check's two threads could
// read at most. A thread is started per repetition (some 50 us against tens of milliseconds).
void BM_ReadFilesTwoThreads(benchmark::State& state) {
  const auto& files = TheBundles().files;
  for (auto _ : state) {
    std::atomic<size_t> next{0};
    std::atomic<int64_t> read{0};
    auto work = [&] {
      std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, 128 * 1024)), &std::free);
      int64_t mine = 0;
      for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t got; (got = ::read(fd, buffer.get(), 128 * 1024)) > 0;) mine += got;
        ::close(fd);
      }
      read += mine;
    };
    std::thread other(work);
    work();
    other.join();
    if (read != kTotal) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

// The files' CRCs alone, as the check computes them, without the operation around it.
void BM_Crc32OfFiles(benchmark::State& state) {
  const auto& files = TheBundles().files;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string& file : files) sum ^= Strata::Crc32OfFile(file);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

// The operation over the same bundles, all present: each is checked by its CRC, frame by frame within
// the default budget.
void BM_GetDownloadSize(benchmark::State& state) {
  TheBundles();
  Strata::Updater::maxUpdateTimeSlice = 0.01f;
  for (auto _ : state) {
    auto operation = Strata::Versions::GetDownloadSizeAsync();
    while (!operation->isDone()) {
      Strata::Updater::realtimeSinceUpdateStartup = Seconds();
      operation->Update();
    }
    Strata::Operation::Processing().clear();
    if (!operation->result.empty() || operation->allBundlesSize != kTotal) state.SkipWithError("a present bundle was listed");
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFilesTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32OfFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetDownloadSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintThroughput(const RatioReporter& reporter, const std::string& baseline, const std::string& measured,
                     double goal) {
  const auto base = reporter.Rate(baseline), mine = reporter.Rate(measured);
  if (!base || !mine || *base <= 0) return;
  PrintFigure(measured + " throughput", *mine / 1e9, "GB/s");
  PrintFigure(measured + " / " + baseline + " throughput", *mine / *base, "x", AtLeast(goal));
}

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  TheBundles();
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  // Both sides read the same files from a warm page cache: they were just written, and every
  // repetition reads all of them again. The baseline reads on one thread. Crc32OfFile reads files under
  // 2 MiB (all of these) on the calling thread only; the operation checks them on the calling thread
  // and one helper thread, so the two-thread read is printed beside it.
  std::printf("\npage cache warm for all; BM_ReadFiles 1 thread, BM_ReadFilesTwoThreads 2, BM_Crc32OfFiles 1 "
              "(+1 helper for files of 2 MiB and more), BM_GetDownloadSize 2 (caller + helper)\n");
  reporter.PrintRatios("BM_ReadFiles", {{"BM_GetDownloadSize", 1 / 0.8}});
  if (const auto base = reporter.Rate("BM_ReadFiles")) PrintFigure("BM_ReadFiles throughput", *base / 1e9, "GB/s");
  PrintThroughput(reporter, "BM_ReadFiles", "BM_Crc32OfFiles", 0.8);
  PrintThroughput(reporter, "BM_ReadFiles", "BM_GetDownloadSize", 0.8);
  const auto two = reporter.Rate("BM_ReadFilesTwoThreads"), check = reporter.Rate("BM_GetDownloadSize");
  if (two && check && *two > 0) {
    PrintFigure("BM_ReadFilesTwoThreads throughput", *two / 1e9, "GB/s");
    PrintFigure("BM_GetDownloadSize / BM_ReadFilesTwoThreads throughput", *check / *two, "x");
  }
  benchmark::Shutdown();
  return 0;
}
