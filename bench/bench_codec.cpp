// Frame codec throughput against a bare substitute-and-sum loop and memcpy, and frame extraction cost
// per byte for a short and a long stream.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/Debug.h"
#include "bench/BenchReport.h"
#include "net/ByteArrays.h"
#include "net/DataAnalyzer.h"
#include "net/FrameReader.h"

namespace {

// Times in-place encoding and decoding of single frames beside a look-up loop and a plain copy of
// the same size, then the cutting of a long encoded stream into frames. Frame supplies the input
// throughout: a fixed seed makes the bytes repeatable, and its size must be at least HeadSize or
// the unsigned subtraction wraps. CodecReporter stores medians under each benchmark's full run
// name, and main looks them up by those strings to form ratios. A renamed or re-registered
// benchmark therefore needs its string in main changed too, or its figure drops out without an
// error.
std::vector<uint8_t> Frame(size_t size) {
  std::vector<uint8_t> body(size - DataAnalyzer::HeadSize);
  std::mt19937 rng(1);
  for (auto& b : body) b = static_cast<uint8_t>(rng());
  return DataAnalyzer::PlainFrame(4, 5, body);
}

// The baseline: what the codec must do per byte and nothing more. Encoding sums the bytes before their
// look-up; decoding must sum them after it, since the check code covers the plain bytes.
template <size_t N, bool SumAfterLookup>
void TableSumLoop(benchmark::State& state, const std::array<uint8_t, 256>& table) {
  // Built once outside the timed loop; each pass then works on the bytes the last one left, since
  // the work per byte does not depend on their values.
  std::vector<uint8_t> buf = Frame(N);
  for (auto _ : state) {
    uint8_t sum = 0;
    uint8_t* p = buf.data();
    for (size_t i = DataAnalyzer::HeaderInfoSize; i < N; ++i) {
      const uint8_t b = p[i], x = table[b];
      p[i] = x;
      // The sum wraps at 256: 250 plus 10 gives 4.
      sum = static_cast<uint8_t>(sum + (SumAfterLookup ? x : b));
    }
    // Storing the sum gives it a use, so the compiler can't drop the adding.
    p[4] = sum;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * N));
}

// Main uses this as the baseline for both encoding and decoding, although its sum does not wait
// for the look-up.
template <size_t N>
void BM_TableSum(benchmark::State& state) {
  TableSumLoop<N, false>(state, DataAnalyzer::g_SendByteMap);
}

// Here each addition depends on a look-up result, as in decoding, so only the decoder is compared
// with it.
template <size_t N>
void BM_TableSumOfLookups(benchmark::State& state) {
  TableSumLoop<N, true>(state, DataAnalyzer::g_RecvByteMap);
}

template <size_t N>
void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> src = Frame(N), dst(N);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), N);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * N));
}

template <size_t N>
void BM_EncodeInPlace(benchmark::State& state) {
  std::vector<uint8_t> buf = Frame(N);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DataAnalyzer::MapInPlace(buf, false));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * N));
}

template <size_t N>
void BM_DecodeVerifyInPlace(benchmark::State& state) {
  std::vector<uint8_t> buf = Frame(N);
  // The frame is encoded before timing starts, so the loop measures decoding alone.
  if (!DataAnalyzer::MapInPlace(buf, false)) state.SkipWithError("encode failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(DataAnalyzer::UnmapInPlace(buf));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * N));
}

// A stream of mixed frame sizes, produced by cycling through one ~1 MiB block of encoded frames so a
// long stream needs no memory of its own; fed in 16 KiB chunks as a connection receives it.
const std::vector<uint8_t>& Block() {
  // Built on first use and then shared, so both stream lengths are cut from the same bytes.
  static const std::vector<uint8_t> block = [] {
    std::vector<uint8_t> out;
    std::mt19937 rng(3);
    const size_t sizes[] = {13, 20, 64, 300, 1500, 4096, 16000, 40000, 65535};
    // Only whole frames are appended, so the block runs somewhat past 1 MiB and ends on a frame
    // boundary. Starting again at its first byte therefore continues a valid stream.
    while (out.size() < (1u << 20)) {
      std::vector<uint8_t> f = Frame(sizes[rng() % std::size(sizes)]);
      if (!DataAnalyzer::MapInPlace(f, false)) break;
      out.insert(out.end(), f.begin(), f.end());
    }
    return out;
  }();
  return block;
}

void BM_ExtractStream(benchmark::State& state) {
  // The argument is in MiB: 16 becomes 16,777,216 bytes, which is exactly 1024 chunks.
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  const auto& block = Block();
  std::array<uint8_t, 16384> chunk{};
  for (auto _ : state) {
    ByteArrays queue;
    // As a connection cuts: into one batch whose memory serves every chunk.
    FrameBatch batch;
    size_t frames = 0, blockAt = 0;
    for (size_t fed = 0; fed < total; fed += chunk.size()) {
      // A chunk may straddle the end of the block. With 4096 bytes left there, the first pass
      // copies those and the second takes 12,288 from the block's start.
      for (size_t i = 0; i < chunk.size();) {
        const size_t n = std::min(chunk.size() - i, block.size() - blockAt);
        std::memcpy(chunk.data() + i, block.data() + blockAt, n);
        i += n;
        blockAt = (blockAt + n) % block.size();
      }
      queue.Write(chunk);
      if (!FrameReader::DataAnalysis(queue, batch)) state.SkipWithError("stream broke");
      frames += batch.size();
      // A chunk that falls inside a large frame completes none, so the batch can be empty; a frame
      // of 65,535 bytes needs at least four chunks.
      if (!batch.empty()) benchmark::DoNotOptimize(batch[0].data());
      batch.Clear();
    }
    benchmark::DoNotOptimize(frames);
  }
  // The rate is bytes per second, and inverting it gives seconds per byte, which the console shows
  // with an SI prefix.
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

BENCHMARK_TEMPLATE(BM_TableSum, 1024);
BENCHMARK_TEMPLATE(BM_EncodeInPlace, 1024);
BENCHMARK_TEMPLATE(BM_DecodeVerifyInPlace, 1024);
BENCHMARK_TEMPLATE(BM_TableSumOfLookups, 1024);
BENCHMARK_TEMPLATE(BM_Memcpy, 1024);
BENCHMARK_TEMPLATE(BM_TableSum, 16384);
BENCHMARK_TEMPLATE(BM_EncodeInPlace, 16384);
BENCHMARK_TEMPLATE(BM_DecodeVerifyInPlace, 16384);
BENCHMARK_TEMPLATE(BM_TableSumOfLookups, 16384);
BENCHMARK_TEMPLATE(BM_Memcpy, 16384);
// Its own repetition count takes precedence over the 15 main passes for the others. The iteration
// and repetition settings become part of the run name that main looks up.
BENCHMARK(BM_ExtractStream)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Medians by full run name, so the sizes stay apart.
class CodecReporter : public benchmark::ConsoleReporter {
 public:
  // Still prints through the base class. Times are kept in each benchmark's own unit, milliseconds
  // for the stream and nanoseconds for the rest, so only like units may be divided.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.aggregate_name == "median") m_times[run.run_name.str()] = run.GetAdjustedRealTime();
  }
  // Gives 0 for a benchmark that did not run, for instance one filtered out on the command line;
  // callers skip the figure then.
  double Time(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? 0 : it->second;
  }
  // Throughput of `name` as a share of `baseline`'s (1.0: as fast).
  void PrintShare(const std::string& name, const std::string& baseline, double goal) const {
    // Both handle the same number of bytes, so throughput is the inverse of time: a baseline of 80
    // ns against 100 ns gives 0.8x.
    const double t = Time(name), b = Time(baseline);
    if (t <= 0 || b <= 0) return;
    PrintFigure(name + " throughput / " + baseline, b / t, "x", goal > 0 ? AtLeast(goal) : "");
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  Debug::EnableLog = false;  // a partial frame logs once per chunk
  static char repetitions[] = "--benchmark_repetitions=15";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  // Placed ahead of the user's arguments, so a repeated flag on the command line is parsed later
  // and wins.
  args.insert(args.begin() + 1, {repetitions, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  CodecReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nthroughput shares of medians:\n");
  for (const char* size : {"1024", "16384"}) {
    const std::string base = std::string("BM_TableSum<") + size + ">";
    const std::string copy = std::string("BM_Memcpy<") + size + ">";
    for (const char* op : {"BM_EncodeInPlace<", "BM_DecodeVerifyInPlace<"}) {
      reporter.PrintShare(op + std::string(size) + ">", base, 0.8);
      reporter.PrintShare(op + std::string(size) + ">", copy, 0);
    }
    reporter.PrintShare(std::string("BM_DecodeVerifyInPlace<") + size + ">",
                        std::string("BM_TableSumOfLookups<") + size + ">", 0.8);
  }
  const double shortStream = reporter.Time("BM_ExtractStream/16/iterations:1/repeats:3");
  const double longStream = reporter.Time("BM_ExtractStream/256/iterations:1/repeats:3");
  if (shortStream > 0 && longStream > 0) {
    // Milliseconds times 1e6 are nanoseconds, so about 16.8 ms for 16 MiB comes to 1 ns per byte.
    const double shortPerByte = shortStream * 1e6 / (16.0 * (1 << 20)), longPerByte = longStream * 1e6 / (256.0 * (1 << 20));
    PrintFigure("frame extraction, 16 MiB", shortPerByte, "ns/B");
    PrintFigure("frame extraction, 256 MiB", longPerByte, "ns/B");
    // A ratio near 1 means the cost per byte does not grow with the length of the stream.
    PrintFigure("frame extraction per byte, 256 MiB / 16 MiB", longPerByte / shortPerByte, "x", "about 1x");
  }
  benchmark::Shutdown();
  return 0;
}
