// Appending rows to the report list view: on the window thread, with the
// cells a crawl writes, and from a worker thread through the window thread.
// Needs a display: xvfb-run -a build/bench/ui_list_view_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"

namespace {

using namespace platform::literals;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::ListView;
using platform::ui::Window;
using platform::ui::WindowLayout;

std::unique_ptr<Window> open_list_window() {
    WindowLayout layout;
    layout.caption = "bench";
    layout.width = 703;
    layout.height = 424;
    ControlLayout view;
    view.kind = ControlKind::list_view;
    view.name = "list";
    view.y = 49;
    view.width = 695;
    view.height = 328;
    view.columns = {{"文件类型"_gbk, 110}, {"远程文件地址"_gbk, 400}, {"下载进度"_gbk, 150}};
    layout.controls.push_back(view);
    return Window::open(layout);
}

// Empties the list outside the timed part.
void clear_untimed(benchmark::State& state, const ListView& list) {
    state.PauseTiming();
    list.delete_all();
    platform::ui::run_pending_events();
    state.ResumeTiming();
}

void BM_AppendRows(benchmark::State& state) {
    auto window = open_list_window();
    const ListView list = window->list_view("list");
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        clear_untimed(state, list);
        for (int i = 0; i < rows; ++i) {
            list.append_row("图片文件"_gbk);
        }
        platform::ui::run_pending_events();  // the list lays itself out once
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendRows)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AppendRowsWithCells(benchmark::State& state) {
    auto window = open_list_window();
    const ListView list = window->list_view("list");
    const int rows = static_cast<int>(state.range(0));
    const std::string address = "http://127.0.0.1/pictures/0001.jpg";
    for (auto _ : state) {
        clear_untimed(state, list);
        for (int i = 0; i < rows; ++i) {
            const int row = list.append_row("图片文件"_gbk);
            list.set_cell(row, 1, address);
            list.set_cell(row, 2, "分析完毕"_gbk);
        }
        list.ensure_visible(rows - 1);
        platform::ui::run_pending_events();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendRowsWithCells)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows handed over by a worker thread while the window thread dispatches in
// a wait; `hand_over` passes one row.
void run_worker_rows(benchmark::State& state,
                     const std::function<void(const ListView&)>& hand_over) {
    auto window = open_list_window();
    const ListView list = window->list_view("list");
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        clear_untimed(state, list);
        platform::ui::Completion done;
        std::thread worker([&] {
            for (int i = 0; i < rows; ++i) {
                hand_over(list);
            }
            // After the last row (posted rows run in order).
            platform::ui::post_to_window_thread([&done] { done.signal(); });
        });
        platform::ui::wait_until_done(done, std::chrono::seconds(60));
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// One blocking call a row: the worker waits for each append.
void BM_AppendRowsFromWorker(benchmark::State& state) {
    run_worker_rows(state, [](const ListView& list) { list.append_row("图片文件"_gbk); });
}
BENCHMARK(BM_AppendRowsFromWorker)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows posted without waiting; the window thread appends them in batches.
void BM_PostRowsFromWorker(benchmark::State& state) {
    run_worker_rows(state, [](const ListView& list) {
        platform::ui::post_to_window_thread([list] { list.append_row("图片文件"_gbk); });
    });
}
BENCHMARK(BM_PostRowsFromWorker)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ui::start_application_for_testing()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::ui::stop_application_for_testing();
    return 0;
}
