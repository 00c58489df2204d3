/*
 * Registers the text as Google Benchmark custom context under the benchmark's name, with four
 * spaces after each newline.
 */
#include "bench/support/description.h"

#include <benchmark/benchmark.h>

namespace bench_support {

Description::Description(const std::string& benchmark, const std::string& text) {
    std::string indented;
    for (const char c : text) {
        indented += c;
        if (c == '\n')
            indented += "    ";
    }
    benchmark::AddCustomContext(benchmark, indented);
}

}  // namespace bench_support
