// main() of the benchmarks that open windows: the toolkit starts before the
// first benchmark and stops after the last. Needs a display: run them under
// tools/desktop_session.sh.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
    if (!platform::ui::start_application_for_testing()) {
        std::fprintf(stderr, "%s: no display (run it under tools/desktop_session.sh)\n", argv[0]);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::ui::stop_application_for_testing();
    return 0;
}
