#include "common/figures.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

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
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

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
