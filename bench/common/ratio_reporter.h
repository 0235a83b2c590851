#pragma once
// The console reporter every benchmark program runs with: it keeps one figure
// per benchmark (CPU time per iteration, or a rate counter) so that main can
// end with the `ratio <what> <ours-speed / theirs>` lines, and the figure of
// every repetition so that each line also gives the range it moved in.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace kzbench {

enum class Measure {
    RealTime,  // wall seconds per iteration (lower is faster)
    CpuTime,   // CPU seconds per iteration (lower is faster)
    Counter,   // a user counter such as "items_per_second" (higher is faster)
};

enum class Key {
    FullName,  // "Func/arg/..." as the console shows it
    Function,  // the function name alone (for benchmarks without arguments)
};

// The 1-minute load average, printed before and after the runs: a figure
// from a busy machine says so beside it.
inline void PrintLoad(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("load %s %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
    std::fflush(stdout);
}

// benchmark::Initialize with the settings every ratio line relies on, each
// added only when the command line does not give it: 9 repetitions run
// interleaved (the ratio line takes the median, each side's repetitions
// spread over the same stretch of machine load) and a short minimum time per
// repetition.
inline void Initialize(int* argc, char** argv, const char* minTime = "0.1") {
    static std::vector<std::string> extra;
    static std::vector<char*> args;
    auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    args.assign(argv, argv + *argc);
    const std::pair<const char*, std::string> defaults[] = {
        {"--benchmark_repetitions", "9"},
        {"--benchmark_enable_random_interleaving", "true"},
        {"--benchmark_min_time", minTime},
    };
    extra.clear();
    extra.reserve(3);
    for (const auto& [flag, value] : defaults)
        if (!given(flag)) extra.push_back(std::string(flag) + "=" + value);
    for (std::string& e : extra) args.push_back(e.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    PrintLoad("start");
}

// Whether a benchmark of this name runs under the --benchmark_filter given
// (empty or "all": every one), for work done only for the ones that run.
inline bool Selected(const std::string& filter, const std::string& name) {
    if (filter.empty() || filter == "all") return true;
    if (filter[0] == '-') return !std::regex_search(name, std::regex(filter.substr(1)));
    return std::regex_search(name, std::regex(filter));
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(Measure measure = Measure::CpuTime, const char* counter = nullptr, Key key = Key::FullName)
        // No colour codes: the ratio lines after the table must start with "ratio".
        : benchmark::ConsoleReporter(benchmark::ConsoleReporter::OO_None),
          measure_(measure),
          counter_(counter != nullptr ? counter : ""),
          key_(key) {}

    // With repetitions the median is kept, and the table shows the
    // aggregates only; otherwise the single run.
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // The same key for a run and for its aggregates (whose
            // benchmark_name() carries a "_median" suffix).
            const std::string name = key_ == Key::Function ? r.run_name.function_name : r.run_name.str();
            double value = 0;
            if (!Figure(r, &value)) continue;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                values_[name] = value;
                fromMedian_[name] = true;
            } else {
                repetitions_[name].push_back(value);
                if (!fromMedian_[name]) values_[name] = value;
            }
        }
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate) shown.push_back(r);
        ConsoleReporter::ReportRuns(shown.empty() ? runs : shown);
    }

    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The kept figure, 0 when the benchmark did not run.
    double Value(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? 0.0 : it->second;
    }

    // Of the ways a peer can do the same work, the one with the best kept
    // figure (the least time, or the highest counter); "" when none ran.
    std::string Fastest(const std::vector<std::string>& names) const {
        std::string best;
        for (const std::string& name : names) {
            auto it = values_.find(name);
            if (it == values_.end()) continue;
            const bool better = measure_ == Measure::Counter ? it->second > Value(best) : it->second < Value(best);
            if (best.empty() || better) best = name;
        }
        return best;
    }

    // Our speed over theirs (above 1: ours is faster); false when either side
    // is missing or has no usable figure.
    bool SpeedRatio(const std::string& ours, const std::string& theirs, double* out) const {
        auto a = values_.find(ours), b = values_.find(theirs);
        if (a == values_.end() || b == values_.end()) return false;
        return Speed(a->second, b->second, out);
    }

    // The lowest and highest ratio of the repetitions taken pairwise (the
    // i-th of ours with the i-th of theirs); false without repetitions.
    bool RatioRange(const std::string& ours, const std::string& theirs, double* low, double* high) const {
        auto a = repetitions_.find(ours), b = repetitions_.find(theirs);
        if (a == repetitions_.end() || b == repetitions_.end()) return false;
        const size_t n = std::min(a->second.size(), b->second.size());
        if (n < 2) return false;
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            double r = 0;
            if (!Speed(a->second[i], b->second[i], &r)) continue;
            if (!any || r < *low) *low = r;
            if (!any || r > *high) *high = r;
            any = true;
        }
        return any;
    }

    // Prints `ratio <what> <median>` when both ran, followed by the range of
    // the repetitions when there were some.
    void PrintRatio(const std::string& what, const std::string& ours, const std::string& theirs,
                    int decimals = 2) const {
        double r = 0, low = 0, high = 0;
        if (!SpeedRatio(ours, theirs, &r)) return;
        if (RatioRange(ours, theirs, &low, &high)) {
            std::printf("ratio %s %.*f (median; range %.*f-%.*f)\n", what.c_str(), decimals, r, decimals, low, decimals,
                        high);
        } else {
            std::printf("ratio %s %.*f\n", what.c_str(), decimals, r);
        }
    }

  private:
    bool Speed(double ours, double theirs, double* out) const {
        if (measure_ == Measure::Counter) {
            if (theirs <= 0) return false;
            *out = ours / theirs;
        } else {
            if (ours <= 0) return false;
            *out = theirs / ours;
        }
        return true;
    }

    bool Figure(const Run& r, double* out) const {
        if (measure_ == Measure::Counter) {
            auto it = r.counters.find(counter_);
            if (it == r.counters.end()) return false;
            *out = it->second.value;
            return true;
        }
        if (r.iterations <= 0) return false;
        double perIteration = measure_ == Measure::CpuTime ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        *out = perIteration / benchmark::GetTimeUnitMultiplier(r.time_unit);
        return true;
    }

    Measure measure_;
    std::string counter_;
    Key key_;
    std::map<std::string, double> values_;
    std::map<std::string, bool> fromMedian_;
    std::map<std::string, std::vector<double>> repetitions_;
};

}  // namespace kzbench
