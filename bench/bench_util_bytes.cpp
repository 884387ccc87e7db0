// The packet-field text encoders against a plain copy of the same bytes.
#include <cstring>
#include <string>

#include "bench/BenchReport.h"
#include "engine/LogOutput.h"
#include "util/Util.h"

namespace {

// In bytes, not characters: the 43 characters of kAscii take 86 bytes as UTF-16 and the 27 of
// kMixed take 54, so both fit.
constexpr int kField = 128;
const std::string kAscii = "Player_0123456789 joined room 42 at table 7";
const std::string kMixed = "玩家Player_01 加入了 42 号房间第 7 桌";

// The baselines read kField bytes from the result, so they rely on it being at least that long
// however short the text is.
std::string Field(const std::string& text) { return Corvid::Util::UTF8ToUTF16(text, kField); }

// The baselines: the field's bytes copied into a reused buffer, and into a new string as the encoders return.
void BM_Memcpy(benchmark::State& state) {
  const std::string field = Field(kAscii);
  char out[kField];
  for (auto _ : state) {
    benchmark::DoNotOptimize(field.data());
    std::memcpy(out, field.data(), kField);
    // Together with the clobber below, this forces the copy to be really written, though nothing
    // reads it.
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kField);
}

void BM_StringCopy(benchmark::State& state) {
  const std::string field = Field(kAscii);
  for (auto _ : state) {
    benchmark::DoNotOptimize(field.data());
    // At 128 bytes the string is past the usual small-string buffer, so this baseline also pays
    // for an allocation, unlike BM_Memcpy.
    std::string out(field.data(), kField);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kField);
}

void Encode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    std::string out = Corvid::Util::UTF8ToUTF16(text, kField);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the whole field and not the text's length, as the other benchmarks here do, so that
  // their rates can be compared.
  state.SetBytesProcessed(state.iterations() * kField);
}

void Decode(benchmark::State& state, const std::string& text) {
  const std::string field = Field(text);
  // Only a view of the field, which therefore has to outlive the loop; both are made outside it so
  // that decoding alone is timed.
  const std::optional<std::string_view> data(field);
  for (auto _ : state) {
    benchmark::DoNotOptimize(field.data());
    std::string out = Corvid::Util::UTF16ByteArrayToString(data);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kField);
}

void BM_UTF8ToUTF16_Ascii(benchmark::State& state) { Encode(state, kAscii); }
void BM_UTF8ToUTF16_Mixed(benchmark::State& state) { Encode(state, kMixed); }
void BM_UTF16ByteArrayToString_Ascii(benchmark::State& state) { Decode(state, kAscii); }
void BM_UTF16ByteArrayToString_Mixed(benchmark::State& state) { Decode(state, kMixed); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_StringCopy);
BENCHMARK(BM_UTF8ToUTF16_Ascii);
BENCHMARK(BM_UTF8ToUTF16_Mixed);
BENCHMARK(BM_UTF16ByteArrayToString_Ascii);
BENCHMARK(BM_UTF16ByteArrayToString_Mixed);

}  // namespace

int main(int argc, char** argv) {
  kiln::LogOutput::Instance().SetConsoleEnabled(false);
  RatioReporter reporter;
  reporter.RunAll(argc, argv);
  reporter.PrintRatios("BM_Memcpy", {});
  reporter.PrintRatios("BM_StringCopy", {});
  benchmark::Shutdown();
  return 0;
}
