#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Prints each benchmark's median time as a ratio to the named baseline. Run with repetitions: single
// runs of a few nanoseconds move by more than the differences that matter.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) {
        const std::string& args = run.run_name.args;
        m_rates.emplace_back(run.run_name.function_name + (args.empty() ? "" : "/" + args), it->second.value);
      }
    }
  }

  // The median bytes per second of each benchmark that counts the bytes it processed, named
  // "function/args" (only "function" without arguments), in run order.
  const std::vector<std::pair<std::string, double>>& rates() const { return m_rates; }
  std::optional<double> Rate(const std::string& name) const {
    for (const auto& [n, rate] : m_rates)
      if (n == name) return rate;
    return std::nullopt;
  }

  // Repetitions with medians only, unless the command line says otherwise.
  static std::vector<char*> DefaultArguments(int argc, char** argv) {
    static char repetitions[] = "--benchmark_repetitions=15";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    args.push_back(repetitions);
    args.push_back(aggregates);
    return args;
  }
  // Initialises the library with DefaultArguments and runs the benchmarks the command line selects.
  void RunAll(int argc, char** argv) {
    std::vector<char*> args = DefaultArguments(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(this);
  }

  // The ratios of every benchmark, or of those named in `only`, against the baseline.
  void PrintRatios(const std::string& baseline, const std::vector<std::pair<std::string, double>>& goals,
                   const std::vector<std::string>& only = {}) const {
    auto base = m_times.find(baseline);
    if (base == m_times.end() || base->second <= 0) return;
    std::printf("\nratios of medians against %s (%.1f ns):\n", baseline.c_str(), base->second);
    for (const auto& [name, time] : m_times) {
      if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
      double goal = 0;
      for (const auto& [n, g] : goals)
        if (n == name) goal = g;
      if (goal > 0)
        std::printf("  %-40s %6.2fx   (goal: at most %.1fx)\n", name.c_str(), time / base->second, goal);
      else
        std::printf("  %-40s %6.2fx\n", name.c_str(), time / base->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
  std::vector<std::pair<std::string, double>> m_rates;
};
