#pragma once
// The console reporter every benchmark program runs with: it keeps one figure
// per benchmark (time per iteration, or a rate counter) so that main can end
// with the `ratio <what> <ours-speed / theirs>` lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(Measure measure = Measure::RealTime, const char* counter = nullptr, Key key = Key::FullName)
        // No colour codes: the ratio lines after the table must start with "ratio".
        : benchmark::ConsoleReporter(benchmark::ConsoleReporter::OO_None),
          measure_(measure),
          counter_(counter != nullptr ? counter : ""),
          key_(key) {}

    // With repetitions the median is kept; otherwise the single run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = key_ == Key::Function ? r.run_name.function_name : r.benchmark_name();
            double value = 0;
            if (!Figure(r, &value)) continue;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                values_[name] = value;
                fromMedian_[name] = true;
            } else if (!fromMedian_[name]) {
                values_[name] = value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The kept figure, 0 when the benchmark did not run.
    double Value(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? 0.0 : it->second;
    }

    // Our speed over theirs (above 1: ours is faster); false when either side
    // is missing or has no usable figure.
    bool SpeedRatio(const std::string& ours, const std::string& theirs, double* out) const {
        auto a = values_.find(ours), b = values_.find(theirs);
        if (a == values_.end() || b == values_.end()) return false;
        if (measure_ == Measure::Counter) {
            if (b->second <= 0) return false;
            *out = a->second / b->second;
        } else {
            if (a->second <= 0) return false;
            *out = b->second / a->second;
        }
        return true;
    }

    // Prints `ratio <what> <value>` with the given decimals when both ran.
    void PrintRatio(const std::string& what, const std::string& ours, const std::string& theirs,
                    int decimals = 2) const {
        double r = 0;
        if (SpeedRatio(ours, theirs, &r)) std::printf("ratio %s %.*f\n", what.c_str(), decimals, r);
    }

  private:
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
};

}  // namespace kzbench
