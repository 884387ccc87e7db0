// Reading a large manifest against a bare simdjson parse of the same text.
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchReport.h"
#include "engine/LogOutput.h"
#include "strata/Manifest.h"

namespace {

constexpr int kBundles = 10000;
constexpr int kAssetsPerBundle = 10;

// A manifest shaped like a big content group: 10 000 bundles, 100 000 asset paths, about 6.7 MB.
std::string GenerateManifest() {
  std::vector<Strata::ManifestBundle> bundles(kBundles);
  for (int b = 0; b < kBundles; ++b) {
    Strata::ManifestBundle& bundle = bundles[b];
    const std::string folder = "assets/assetbundle/hall/panel_" + std::to_string(100000 + b);
    bundle.id = b;
    bundle.name = folder;
    bundle.size = 100000 + 37 * b;
    bundle.crc = 0x9e3779b9u * static_cast<uint32_t>(b + 1);
    bundle.nameWithAppendHash = folder + "_" + std::to_string(0x5bd1e995ull * (b + 1));
    for (int a = 0; a < kAssetsPerBundle; ++a)
      bundle.assets.push_back("Assets/Bundles/Hall/Panel_" + std::to_string(100000 + b) + "/sprite_" +
                              std::to_string(a) + ".png");
    for (int d = 1; d <= b % 4; ++d) bundle.dependencies.push_back((b * 7 + d) % kBundles);
  }
  Strata::Manifest m;
  if (!m.SetBundles(std::move(bundles)).empty()) std::abort();
  m.version = 42;
  m.appVersion = "1.0.2";
  return m.ToJson();
}

struct Fixture {
  Fixture() {
    text = GenerateManifest();
    path = std::filesystem::temp_directory_path() / ("corvid-bench-manifest-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path, std::ios::binary) << text;
    padded = simdjson::padded_string(text);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::string text;
  simdjson::padded_string padded;
  std::filesystem::path path;
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// The baseline: the text parsed into a DOM by a parser that is reused, nothing else.
void BM_RawSimdjsonParse(benchmark::State& state) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(Data().padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().text.size()));
}

// The same with the file read, as Load reads it: both sides then include the same set-up.
void BM_RawSimdjsonLoad(benchmark::State& state) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.load(Data().path.string()).get(root)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().text.size()));
}

// Loads into a fresh manifest each time, as a start does; freeing it is not part of the load.
void LoadFresh(benchmark::State& state) {
  for (auto _ : state) {
    auto m = std::make_unique<Strata::Manifest>("hall");
    if (!m->Load(Data().path).empty()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(m->bundles().data());
    if (!m->Contains("Assets/Bundles/Hall/Panel_109999/sprite_9.png")) state.SkipWithError("index incomplete");
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().text.size()));
}

// The whole of Load: the file read, parsed, the records filled and indexed.
void BM_ManifestLoad(benchmark::State& state) { LoadFresh(state); }

// With the directory index on as well, for comparison.
void BM_ManifestLoadWithDirectories(benchmark::State& state) {
  Strata::Manifest::SaveAssetsWithDirectory = true;
  LoadFresh(state);
  Strata::Manifest::SaveAssetsWithDirectory = false;
}

BENCHMARK(BM_RawSimdjsonParse);
BENCHMARK(BM_RawSimdjsonLoad);
BENCHMARK(BM_ManifestLoad);
BENCHMARK(BM_ManifestLoadWithDirectories);

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  std::printf("manifest text: %zu bytes\n", Data().text.size());
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  reporter.PrintRatios("BM_RawSimdjsonParse", {{"BM_ManifestLoad", 3.0}}, {"BM_ManifestLoad", "BM_ManifestLoadWithDirectories"});
  reporter.PrintRatios("BM_RawSimdjsonLoad", {{"BM_ManifestLoad", 3.0}}, {"BM_ManifestLoad", "BM_ManifestLoadWithDirectories"});
  benchmark::Shutdown();
  return 0;
}
