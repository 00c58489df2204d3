// Repaints of the crystal progress bar on the toolkit's canvas (its stored
// picture, off screen): one full repaint of a 295 x 20 bar, a palette change
// with its frame, and the updater's sweep of the position from 0 to 100.
// The peer draws the same picture the way a program on the toolkit would:
// four two-colour gradients and two text writes on a memory picture.
// Needs a display: tools/desktop_session.sh build/bench/crystal_progress_bar_bench

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench/support/description.h"
#include "platform/text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/tools/bench_probes.h"
#include "platform/ui/window.h"
#include "updater/crystal_progress_bar_window.h"

namespace {

using namespace platform::literals;
using updater::CrystalProgressBar;

// A hidden window with a 297 x 22 canvas: the bar draws on 295 x 20.
std::unique_ptr<platform::ui::Window> open_bar_window() {
    platform::ui::WindowLayout layout;
    layout.caption = "bench";
    layout.width = 400;
    layout.height = 100;
    layout.visible = false;
    platform::ui::ControlLayout canvas;
    canvas.kind = platform::ui::ControlKind::canvas;
    canvas.name = "bar";
    canvas.x = 10;
    canvas.y = 10;
    canvas.width = 297;
    canvas.height = 22;
    layout.controls.push_back(canvas);
    return platform::ui::Window::open(layout);
}

// The updater's bar: attached, maximum 100, style 9, number centred with
// effect 5, at 50 (two halves each side).
struct BarFixture {
    BarFixture() : window(open_bar_window()) {
        updater::crystal_bar_attach_to_canvas(bar, *window, "bar");
        bar.crystal_bar_set_maximum(100);
        bar.crystal_bar_set_style(9);
        bar.crystal_bar_set_position(50);
        platform::ui::run_pending_events();
    }
    ~BarFixture() {
        window.reset();
        platform::ui::run_pending_events();
    }
    std::unique_ptr<platform::ui::Window> window;
    CrystalProgressBar bar;
};

void BM_FullRepaint(benchmark::State& state) {
    BarFixture f;
    for (auto _ : state) {
        f.bar.crystal_bar_paint();
    }
    platform::ui::run_pending_events();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// A style change: palette, frame colour on both canvases (which clears
// them), then the repaint.
void BM_StyleChange(benchmark::State& state) {
    BarFixture f;
    int style = 1;
    for (auto _ : state) {
        f.bar.crystal_bar_set_style(style);
        style = style % 10 + 1;
    }
    platform::ui::run_pending_events();
}
BENCHMARK(BM_StyleChange)->Unit(benchmark::kMicrosecond);

// The position from 0 to 100 in steps of 1: 100 repaints after the first.
void BM_PositionSweep(benchmark::State& state) {
    BarFixture f;
    for (auto _ : state) {
        for (int position = 0; position <= 100; ++position) {
            f.bar.crystal_bar_set_position(position);
        }
        platform::ui::run_pending_events();
    }
}
BENCHMARK(BM_PositionSweep)->Unit(benchmark::kMillisecond);

// The peer: the same four gradients and the same two text writes on a
// 295 x 20 memory picture with the toolkit's own calls.
void BM_PeerToolkitRepaint(benchmark::State& state) {
    const auto& p = *updater::crystal_bar_fixed_palette(9);
    const std::array<platform::ui::bench_probes::Gradient, 4> halves = {{
        {147, 0, 148, 10, p[0], p[2]},
        {147, 10, 148, 10, p[4], p[6]},
        {0, 0, 147, 10, p[8], p[10]},
        {0, 10, 147, 10, p[12], p[14]},
    }};
    platform::ui::bench_probes::DirectPicture picture(295, 20, "宋体", 9);
    for (auto _ : state) {
        picture.paint(halves, "50");
    }
}
BENCHMARK(BM_PeerToolkitRepaint)->Unit(benchmark::kMicrosecond);
const bench_support::Description kRepaintDescription(
    "BM_FullRepaint / BM_PeerToolkitRepaint",
    "the same 295 x 20 picture at 50 (style 9, four two-colour gradients, the number written "
    "twice); ours: crystal_bar_paint on the toolkit's canvas (stored picture, off screen); "
    "peer: the toolkit's own gradient and text calls on a memory picture");

}  // namespace
