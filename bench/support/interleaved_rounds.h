#pragma once
// The sides of a comparison, run in interleaved rounds: each round runs every
// side once, the order turned by one side a round, so a slow or fast stretch
// of a shared machine falls on every side alike. After each run the side's
// output is checked, outside the timed part; a failed run or check ends the
// benchmark with an error naming the side.

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bench_support {

class InterleavedRounds {
  public:
    // Each returns what went wrong, or an empty text.
    using Step = std::function<std::string()>;
    struct Side {
        std::string name;  // the counters' prefix
        Step prepare;      // untimed, before each run (may be empty)
        Step work;         // timed
        Step check;        // untimed, after each run: the output is right
    };

    void add(Side side);
    // Runs `rounds` rounds, then sets the counters <name>_s_best and
    // <name>_s_median of every side. False after the first failure, reported
    // through state.SkipWithError as "<side>: <what went wrong>".
    bool run(benchmark::State& state, int rounds);
    // <a>_per_<b>_median, a's median time over b's, for each a of `sides`
    // and each b of `others`.
    void report_ratios(benchmark::State& state, std::initializer_list<std::string_view> sides,
                       std::initializer_list<std::string_view> others) const;

    double best_seconds(std::string_view name) const;
    double median_seconds(std::string_view name) const;

  private:
    const std::vector<double>& seconds_of(std::string_view name) const;

    std::vector<Side> sides_;
    std::vector<std::vector<double>> seconds_;  // by side, in round order
};

}  // namespace bench_support
