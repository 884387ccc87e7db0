#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Runs the registered benchmarks and prints each one's time as a ratio to the named baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void PrintRatios(const std::string& baseline, const std::vector<std::pair<std::string, double>>& goals) const {
    auto base = m_times.find(baseline);
    if (base == m_times.end() || base->second <= 0) return;
    std::printf("\nratios against %s (%.1f ns):\n", baseline.c_str(), base->second);
    for (const auto& [name, time] : m_times) {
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
};
