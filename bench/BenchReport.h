#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One figure of a benchmark, in the one form that `scripts/bench --compare` reads and lines up by label:
// "= label | value unit | goal". The goal is the target this figure is held to, in words ("at most 1.5x").
inline void PrintFigure(const std::string& label, double value, const std::string& unit, const std::string& goal = {}) {
  std::printf("= %-58s | %10.3f %-5s | %s\n", label.c_str(), value, unit.c_str(), goal.empty() ? "-" : goal.c_str());
}

inline std::string AtMost(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "at most %.2gx", ratio);
  return text;
}

inline std::string AtLeast(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "at least %.2gx", ratio);
  return text;
}

// Prints each benchmark's median time as a ratio to the named baseline. Run with repetitions: single
// runs of a few nanoseconds move by more than the differences that matter.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
      m_units[run.run_name.function_name] = benchmark::GetTimeUnitString(run.time_unit);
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

  // The median time of a benchmark in its own unit, with that unit's name.
  std::optional<std::pair<double, std::string>> Time(const std::string& name) const {
    auto it = m_times.find(name);
    if (it == m_times.end()) return std::nullopt;
    return std::make_pair(it->second, m_units.at(name));
  }

  // The time ratios of every benchmark, or of those named in `only`, against the baseline; a goal is the
  // highest ratio the benchmark is held to.
  void PrintRatios(const std::string& baseline, const std::vector<std::pair<std::string, double>>& goals,
                   const std::vector<std::string>& only = {}) const {
    auto base = m_times.find(baseline);
    if (base == m_times.end() || base->second <= 0) return;
    std::printf("\nratios of medians against %s (%.3f %s):\n", baseline.c_str(), base->second,
                m_units.at(baseline).c_str());
    for (const auto& [name, time] : m_times) {
      if (name == baseline) continue;
      if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
      double goal = 0;
      for (const auto& [n, g] : goals)
        if (n == name) goal = g;
      // Both in their own units: a baseline and a benchmark may print in different ones.
      const double ratio = (time * UnitSeconds(m_units.at(name))) / (base->second * UnitSeconds(m_units.at(baseline)));
      PrintFigure(name + " / " + baseline, ratio, "x", goal > 0 ? AtMost(goal) : "");
    }
  }

 private:
  static double UnitSeconds(const std::string& unit) {
    if (unit == "ns") return 1e-9;
    if (unit == "us") return 1e-6;
    if (unit == "ms") return 1e-3;
    return 1;
  }

  std::map<std::string, double> m_times;
  std::map<std::string, std::string> m_units;
  std::vector<std::pair<std::string, double>> m_rates;
};
