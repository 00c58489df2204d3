// One side of the updater's peak-memory benchmark in a process that did
// nothing before it: the benchmark starts this program afresh for every run,
// so no earlier download has warmed libcurl or the allocator.
//
//   updater_download_probe ours <url> <local>
//   updater_download_probe curl_loop <url> <local> <bytes>
//   updater_download_probe idle
//
// Prints "VmHWM <KiB>" (the process's peak resident size, from
// /proc/self/status) after the download; exits 0 when it succeeded, 1 when
// it failed, 2 on a wrong call. "idle" downloads nothing: the peak of the
// bare process, the floor under both sides.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/updater_download_sides.h"

namespace {

long peak_resident_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    bool ok = false;
    if (mode == "ours" && argc == 4) {
        ok = updater_bench::download_with_ours(argv[2], argv[3]);
    } else if (mode == "curl_loop" && argc == 5) {
        ok = updater_bench::download_with_curl_loop(argv[2], argv[3],
                                                    std::strtoll(argv[4], nullptr, 10));
    } else if (mode == "idle" && argc == 2) {
        ok = true;
    } else {
        std::fprintf(stderr, "usage: %s ours|curl_loop|idle <url> <local> [bytes]\n", argv[0]);
        return 2;
    }
    std::printf("VmHWM %ld\n", peak_resident_kib());
    return ok ? 0 : 1;
}
