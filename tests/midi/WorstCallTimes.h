// The longest time each kind of call took, printed when a test ends: a measurement to read, not
// a condition the test checks (a loaded machine makes any figure slower).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

class WorstCallTimes {
public:
    explicit WorstCallTimes(std::string title) : title(std::move(title)) {}
    ~WorstCallTimes()
    {
        std::printf("%s, worst time of a call:\n", title.c_str());
        for (const auto& [kind, worst] : worstMs)
            std::printf("  %-28s %8.3f ms\n", kind.c_str(), worst);
    }

    template <typename Call>
    void Time(const std::string& kind, Call&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> guard(lock);
        double& worst = worstMs[kind];
        worst = std::max(worst, ms);
    }

private:
    const std::string title;
    std::mutex lock;
    std::map<std::string, double> worstMs;
};
