/*
 * Prints benchmark results as lines on standard output and supplies the clock and memory readings
 * for them. A series of passes is reduced to its median, minimum and maximum; two series are first
 * combined element by element, so index i of both has to come from the same round. Lines are
 * flushed as they are printed, so they are out even if a later step ends the process abruptly.
 */
#include "common/figures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/percentiles.h"
#include "common/pty_link.h"

void Figure(const std::string& name, double value, const std::string& unit) {
  std::printf("%s %.6g %s\n", name.c_str(), value, unit.c_str());
  std::fflush(stdout);
}

void Ratio(const std::string& name, const std::string& a, double va, const std::string& b,
           double vb, const std::string& goal) {
  std::printf("%s %.4g ratio  (= %s %.6g / %s %.6g; goal %s)\n", name.c_str(), va / vb, a.c_str(),
              va, b.c_str(), vb, goal.c_str());
  std::fflush(stdout);
}

// Gives -1 when the status file cannot be opened or has no VmRSS line, as for a process that has
// ended.
long ResidentKiB(int pid) {
  const std::string path = pid ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status";
  std::ifstream in(path);
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      in >> kib;
      return kib;
    }
    // Drops the rest of the line, so that the next word read is a key again.
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

// Counts from an arbitrary point and does not jump when the wall clock is set, so only differences
// between two readings mean anything.
long long NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double SecondsSince(long long startNs) {
  return (NowNs() - startNs) / 1e9;
}

void Difference(const std::string& name, const std::string& a, double va, const std::string& b,
                double vb, const std::string& unit, const std::string& goal) {
  std::printf("%s %.4g %s  (= %s %.6g - %s %.6g; goal %s)\n", name.c_str(), va - vb, unit.c_str(),
              a.c_str(), va, b.c_str(), vb, goal.c_str());
  std::fflush(stdout);
}

namespace {

struct Spread {
  double median, min, max;
};

Spread SpreadOf(const std::vector<double>& v) {
  // Without a value there is no rank to pick, and min_element would return end(), which must not
  // be dereferenced.
  if (v.empty()) Die("a figure without passes");
  // The median is one of the measured values: the 5th of 9 sorted passes, but the 2nd of 4, not
  // the mean of the middle two.
  return {Percentile(v, 50), *std::min_element(v.begin(), v.end()),
          *std::max_element(v.begin(), v.end())};
}

template <class Op>
std::vector<double> PassByPass(const std::vector<double>& a, const std::vector<double>& b, Op op) {
  if (a.size() != b.size()) Die("two series of passes differ in length");
  std::vector<double> out;
  for (std::size_t i = 0; i < a.size(); ++i) out.push_back(op(a[i], b[i]));
  return out;
}

}  // namespace

void Passes(const std::string& name, const std::vector<double>& values, const std::string& unit) {
  const Spread s = SpreadOf(values);
  std::printf("%s %.6g %s  (min %.6g, max %.6g, %zu passes)\n", name.c_str(), s.median,
              unit.c_str(), s.min, s.max, values.size());
  std::fflush(stdout);
}

void RatioOfPasses(const std::string& name, const std::string& a, const std::vector<double>& va,
                   const std::string& b, const std::vector<double>& vb, const std::string& goal) {
  // The median of the ratios can differ from the ratio of the medians printed beside it: 10, 20,
  // 30 against 10, 10, 40 gives 1, 2, 0.75 and so 1, while the medians are 20 and 10.
  const Spread r = SpreadOf(PassByPass(va, vb, [](double x, double y) { return x / y; }));
  std::printf(
      "%s %.4g ratio  (min %.4g, max %.4g, %zu passes; = %s %.6g / %s %.6g, medians; goal %s)\n",
      name.c_str(), r.median, r.min, r.max, va.size(), a.c_str(), SpreadOf(va).median, b.c_str(),
      SpreadOf(vb).median, goal.c_str());
  std::fflush(stdout);
}

void DifferenceOfPasses(const std::string& name, const std::string& a,
                        const std::vector<double>& va, const std::string& b,
                        const std::vector<double>& vb, const std::string& unit,
                        const std::string& goal) {
  // As with the ratios, passes are paired first: 5, 9, 4 less 1, 8, 3 gives 4, 1, 1 and so 1,
  // while the medians 5 and 3 are 2 apart.
  const Spread d = SpreadOf(PassByPass(va, vb, [](double x, double y) { return x - y; }));
  std::printf(
      "%s %.4g %s  (min %.4g, max %.4g, %zu passes; = %s %.6g - %s %.6g, medians; goal %s)\n",
      name.c_str(), d.median, unit.c_str(), d.min, d.max, va.size(), a.c_str(), SpreadOf(va).median,
      b.c_str(), SpreadOf(vb).median, goal.c_str());
  std::fflush(stdout);
}
