// Two things measured in turns, A B A B ..., in one process, so that both
// see the same machine at the same time; and the line each benchmark prints
// for ./run bench's table (bench/table.py).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Turns {
    double figure; // median of A, per call
    double floor;  // median of B, per call
    double ratio;  // median of A/B over the rounds
    double lowest; // the rounds' smallest and largest A/B: the spread
    double highest;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nanoseconds per call of `body` over `calls` calls.
template <typename Body> double nanosecondsPerCall(long calls, Body&& body) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < calls; ++i)
        body();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(calls);
}

// `rounds` rounds of `calls` calls of A, then of B.
template <typename A, typename B> Turns inTurns(int rounds, long calls, A&& a, B&& b) {
    std::vector<double> as, bs, ratios;
    nanosecondsPerCall(calls, a); // warm both up
    nanosecondsPerCall(calls, b);
    for (int round = 0; round < rounds; ++round) {
        as.push_back(nanosecondsPerCall(calls, a));
        bs.push_back(nanosecondsPerCall(calls, b));
        ratios.push_back(as.back() / bs.back());
    }
    return {median(as), median(bs), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

// One row of the table: "row", name, figure, floor, unit, ratio, spread,
// target. A target "ratio<=X" bounds the ratio, "figure>=X" and "figure<=X"
// the figure; a floor of 0 means there is none.
inline void printRow(const std::string& name, double figure, double floor, const char* unit,
                     double ratio, const std::string& spread, const std::string& target) {
    std::printf("row\t%s\t%.4g\t%.4g\t%s\t%.3f\t%s\t%s\n", name.c_str(), figure, floor, unit, ratio,
                spread.c_str(), target.c_str());
    std::fflush(stdout);
}

inline void printTurns(const std::string& name, const Turns& turns, const char* unit,
                       double target) {
    char spread[64];
    std::snprintf(spread, sizeof spread, "%.2f-%.2f", turns.lowest, turns.highest);
    char bound[32];
    std::snprintf(bound, sizeof bound, "ratio<=%g", target);
    printRow(name, turns.figure, turns.floor, unit, turns.ratio, spread, bound);
}

} // namespace bench
