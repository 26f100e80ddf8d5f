// How benchmarks report: one line per figure, "name value unit", and for a ratio the two
// figures it is made of, all from the same run.
#pragma once

#include <string>

void Figure(const std::string& name, double value, const std::string& unit);
// Prints "name value ratio  (= a / b, goal ...)"; a and b were printed as figures before.
void Ratio(const std::string& name, const std::string& a, double va, const std::string& b,
           double vb, const std::string& goal);

// Resident memory of a process (this one by default), in KiB, from /proc.
long ResidentKiB(int pid = 0);

double SecondsSince(long long startNs);
long long NowNs();

// Prints "name value unit  (= a - b, goal ...)".
void Difference(const std::string& name, const std::string& a, double va, const std::string& b,
                double vb, const std::string& unit, const std::string& goal);
