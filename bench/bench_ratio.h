// What every benchmark prints at the end of its run, so that scripts/bench can
// gather all of them into one table, and how it measures a ratio fairly on a
// shared machine: ours and the baseline alternate, and the median of the
// per-round ratios is reported (absolute times here are noise).
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// One line per ratio: "RATIO<TAB>what<TAB>ours/baseline<TAB>target", the
// target being the ratio to stay at or below ("-" when there is none).
// REQUIRES: `what` holds no tab.
inline void PrintRatio(const std::string& what, double ratio, double target = 0) {
  if (target > 0) {
    std::printf("RATIO\t%s\t%.2f\t%.2f\n", what.c_str(), ratio, target);
  } else {
    std::printf("RATIO\t%s\t%.2f\t-\n", what.c_str(), ratio);
  }
  std::fflush(stdout);
}

// Says on standard error, after the program's name, why the benchmark cannot
// go on, and ends the process: a figure measured on a broken run is no figure.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "%s: ", program_invocation_short_name);
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
  va_end(args);
  std::exit(1);
}

// The median of `values` (0 for none).
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Seconds `work` takes once.
template <typename Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and `baseline` alternately for `rounds` rounds (which one goes
// first alternates too) and answers the median of ours/baseline.
// REQUIRES: rounds > 0; each callable does the same amount of work every call.
// The same with `untimed` run after each timed call of either side, outside
// the time: what the call made (loaded tickets, parsed documents) is freed
// there, as a host frees it.
template <typename Ours, typename Baseline, typename Untimed>
double MedianRatio(int rounds, Ours&& ours, Baseline&& baseline, Untimed&& untimed) {
  std::vector<double> ratios;
  ratios.reserve(static_cast<size_t>(rounds));
  const auto timed = [&untimed](auto& work) {
    const double s = Seconds(work);
    untimed();
    return s;
  };
  for (int round = 0; round < rounds; ++round) {
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = timed(ours);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      a = timed(ours);
    }
    ratios.push_back(b > 0 ? a / b : 0);
  }
  std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
  return ratios[static_cast<size_t>(rounds / 2)];
}

template <typename Ours, typename Baseline>
double MedianRatio(int rounds, Ours&& ours, Baseline&& baseline) {
  return MedianRatio(rounds, ours, baseline, [] {});
}

}  // namespace bench
