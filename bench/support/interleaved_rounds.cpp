/*
 * Times each side once a round in a rotating order, keeping its samples in seconds_, which add
 * keeps index-aligned with sides_. run stops at the first failing prepare, work or check;
 * otherwise it turns the samples into best and median counters. report_ratios divides medians, so
 * it goes after a successful run.
 */
#include "bench/support/interleaved_rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench_support {

void InterleavedRounds::add(Side side) {
    sides_.push_back(std::move(side));
    seconds_.emplace_back();
}

bool InterleavedRounds::run(benchmark::State& state, int rounds) {
    const std::size_t n = sides_.size();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            // With 3 sides, round 0 runs 0,1,2, round 1 runs 1,2,0 and round 2 runs 2,0,1.
            const std::size_t index = (static_cast<std::size_t>(round) + k) % n;
            const Side& side = sides_[index];
            std::string why = side.prepare ? side.prepare() : std::string();
            // A failed prepare skips work and check and records no sample.
            if (why.empty()) {
                const auto t0 = std::chrono::steady_clock::now();
                why = side.work();
                const auto t1 = std::chrono::steady_clock::now();
                seconds_[index].push_back(std::chrono::duration<double>(t1 - t0).count());
            }
            // The check runs only after a successful work and outside t0..t1, so its cost never
            // enters the samples.
            if (why.empty() && side.check)
                why = side.check();
            if (!why.empty()) {
                state.SkipWithError((side.name + ": " + why).c_str());
                return false;
            }
        }
    }
    for (const Side& side : sides_) {
        state.counters[side.name + "_s_best"] = best_seconds(side.name);
        state.counters[side.name + "_s_median"] = median_seconds(side.name);
    }
    return true;
}

void InterleavedRounds::report_ratios(benchmark::State& state,
                                      std::initializer_list<std::string_view> sides,
                                      std::initializer_list<std::string_view> others) const {
    for (const std::string_view a : sides) {
        for (const std::string_view b : others) {
            state.counters[std::string(a) + "_per_" + std::string(b) + "_median"] =
                median_seconds(a) / median_seconds(b);
        }
    }
}

double InterleavedRounds::best_seconds(std::string_view name) const {
    const auto& seconds = seconds_of(name);
    return seconds.empty() ? 0.0 : *std::min_element(seconds.begin(), seconds.end());
}

double InterleavedRounds::median_seconds(std::string_view name) const {
    std::vector<double> seconds = seconds_of(name);
    if (seconds.empty())
        return 0.0;
    std::sort(seconds.begin(), seconds.end());
    // Upper middle for an even count: 4 sorted samples give index 2, not an average.
    return seconds[seconds.size() / 2];
}

const std::vector<double>& InterleavedRounds::seconds_of(std::string_view name) const {
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        if (sides_[i].name == name)
            return seconds_[i];
    }
    // An unknown name ends the process; with duplicate names the first side wins.
    std::fprintf(stderr, "bench: no side named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

}  // namespace bench_support
