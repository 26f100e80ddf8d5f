// How benchmarks report: one line per figure, "name value unit", and for a ratio the two
// figures it is made of, all from the same run.
#pragma once

#include <string>
#include <vector>

void Figure(const std::string& name, double value, const std::string& unit);
// Prints "name value ratio  (= a / b, goal ...)"; a and b were printed as figures before.
void Ratio(const std::string& name, const std::string& a, double va, const std::string& b,
           double vb, const std::string& goal);

// The figures of several passes: "name median unit  (min .., max .., N passes)".
void Passes(const std::string& name, const std::vector<double>& values, const std::string& unit);
// The ratio pass by pass of a[i] / b[i], as its median with min and max, and the medians of a and
// b it is made of; both series come from the same passes of this run.
void RatioOfPasses(const std::string& name, const std::string& a, const std::vector<double>& va,
                   const std::string& b, const std::vector<double>& vb, const std::string& goal);
// The same for a[i] - b[i].
void DifferenceOfPasses(const std::string& name, const std::string& a,
                        const std::vector<double>& va, const std::string& b,
                        const std::vector<double>& vb, const std::string& unit,
                        const std::string& goal);

// Resident memory of a process (this one by default), in KiB, from /proc.
long ResidentKiB(int pid = 0);

double SecondsSince(long long startNs);
long long NowNs();

// Prints "name value unit  (= a - b, goal ...)".
void Difference(const std::string& name, const std::string& a, double va, const std::string& b,
                double vb, const std::string& unit, const std::string& goal);
