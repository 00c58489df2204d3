// The main window's row path: a worker hands rows to the main window
// (MainWindow::append_row, the TaskView the analysis and download write
// into) while the window thread dispatches events, as during an analysis
// that finds pictures faster than any site sends them.
//
// Each run reports both clocks: wall_ms, the wall time from the worker's
// start until the last row is in the list, and window_thread_cpu_ms, the
// window thread's CPU time over that stretch (also the CPU column: Google
// Benchmark counts the thread that runs the benchmark, here the window
// thread); worker_cpu_ms is the worker's. The counter
// longest_repaint_gap_ms is the longest time between two repaints of the
// list's rows while rows came in.
//
// Needs a display: tools/desktop_session.sh build/bench/ui_list_view_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "bench/support/description.h"
#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "downloader/main_window.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/tools/bench_probes.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"

namespace {

using namespace platform::literals;
using Clock = std::chrono::steady_clock;

// Repaints of the list's rows, while counting.
class RepaintLog {
  public:
    void watch(const platform::ui::Window& window) {
        platform::ui::bench_probes::watch_list_row_repaints(window, [this] {
            if (counting_) {
                times_.push_back(Clock::now());
            }
        });
    }
    void start() {
        times_.assign(1, Clock::now());
        counting_ = true;
    }
    // The longest gap between two repaints, the end counting as one.
    double stop_longest_gap_ms() {
        counting_ = false;
        times_.push_back(Clock::now());
        Clock::duration longest{};
        for (std::size_t i = 1; i < times_.size(); ++i) {
            longest = std::max(longest, times_[i] - times_[i - 1]);
        }
        return std::chrono::duration<double, std::milli>(longest).count();
    }

  private:
    bool counting_ = false;
    std::vector<Clock::time_point> times_;
};

// A program folder of its own whose settings point the version check at a
// loopback port nobody listens on: the check ends at once, without update.
class BenchProgramFolder {
  public:
    BenchProgramFolder() {
        char pattern[] = "/tmp/pictrawl-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        path_ = pattern;
        std::ofstream(path_ / "settings.ini")
            << "[settings]\r\nservice_base_address=http://127.0.0.1:1/\r\n";
        platform::set_program_folder_for_testing(path_.string());
        platform::reload_settings();
    }
    ~BenchProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

  private:
    std::filesystem::path path_;
};

// The main window as the program opens it (skin, version check against a
// service that refuses at once, shown), with its list.
struct OpenMainWindow {
    downloader::DownloadTask task;
    downloader::HttpRequest http;
    downloader::MainWindow window{task, http, {.end_program = [](int) {}}};
    platform::ui::ListView list;

    OpenMainWindow() {
        if (window.open()) {
            list = window.window()->list_view(downloader::main_window_names::list_view());
        }
    }
};

// CPU time of the calling thread so far.
double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// `hand_over` gives the window one row from the worker.
void run_rows(benchmark::State& state,
              const std::function<void(downloader::MainWindow&, std::string)>& hand_over) {
    static const BenchProgramFolder folder;
    const int rows = static_cast<int>(state.range(0));
    std::vector<double> walls, window_cpus, worker_cpus, gaps;
    for (auto _ : state) {
        state.PauseTiming();
        OpenMainWindow main;
        if (!main.list.valid()) {
            state.SkipWithError("the main window did not open");
            return;
        }
        RepaintLog repaints;
        repaints.watch(*main.window.window());
        platform::ui::run_pending_events();
        state.ResumeTiming();

        repaints.start();
        const Clock::time_point start = Clock::now();
        const double window_cpu_start = thread_cpu_ms();
        double worker_cpu = 0;
        std::thread worker([&] {
            for (int i = 0; i < rows; ++i) {
                hand_over(main.window, "http://127.0.0.1/pictures/" + std::to_string(i) + ".jpg");
            }
            worker_cpu = thread_cpu_ms();
        });
        const bool all = platform::ui::run_events_until(
            [&] { return main.list.row_count() == rows; }, std::chrono::minutes(5));
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        window_cpus.push_back(thread_cpu_ms() - window_cpu_start);
        gaps.push_back(repaints.stop_longest_gap_ms());

        state.PauseTiming();
        worker.join();
        worker_cpus.push_back(worker_cpu);
        if (!all) {
            state.SkipWithError("not every row arrived");
        }
        main.window.window()->close();
        platform::ui::run_pending_events();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    // One iteration a run: each vector holds that run's figure.
    state.counters["wall_ms"] = walls.back();
    state.counters["window_thread_cpu_ms"] = window_cpus.back();
    state.counters["worker_cpu_ms"] = worker_cpus.back();
    state.counters["longest_repaint_gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
}

// The main window's own path.
void BM_MainWindowRows(benchmark::State& state) {
    run_rows(state, [](downloader::MainWindow& window, std::string address) {
        window.append_row("图片文件"_gbk, std::move(address), "分析完毕"_gbk);
    });
}
BENCHMARK(BM_MainWindowRows)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
const bench_support::Description kMainWindowRowsDescription(
    "BM_MainWindowRows",
    "a worker thread calls MainWindow::append_row for every row (the TaskView path of the "
    "analysis) while the window thread dispatches events; the rows reach the list in batches.\n"
    "wall_ms: worker start to the last row in the list (also the Time column); "
    "window_thread_cpu_ms: the window thread's CPU time over that (also the CPU column); "
    "worker_cpu_ms: the worker's");

// For comparison: one posted task a row that appends it, sets its two other
// cells and scrolls to it.
void BM_OneTaskPerRow(benchmark::State& state) {
    run_rows(state, [](downloader::MainWindow& window, std::string address) {
        const platform::ui::ListView list =
            window.window()->list_view(downloader::main_window_names::list_view());
        platform::ui::post_to_window_thread([list, address = std::move(address)] {
            const int row = list.append_row("图片文件"_gbk);
            list.set_cell(row, 1, address);
            list.set_cell(row, 2, "分析完毕"_gbk);
            list.ensure_visible(list.row_count() - 1);
        });
    });
}
BENCHMARK(BM_OneTaskPerRow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
const bench_support::Description kOneTaskPerRowDescription(
    "BM_OneTaskPerRow",
    "for comparison, the plain way: the worker posts one task per row to the window thread, "
    "which appends the row, sets its two other cells and scrolls to it; same clocks as "
    "BM_MainWindowRows");

}  // namespace
