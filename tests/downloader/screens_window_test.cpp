// The main program's windows as a user sees them, read back pixel by pixel
// (skin colours on the bars, whole button frames, part borders, cells under
// their captions), with screenshots of each screen written into the build
// folder (screenshots/main_window/...).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

#include "downloader/create_task_window.h"
#include "downloader/main_window.h"
#include "platform/ui/skin.h"
#include "platform/ui/user_input.h"
#include "tests/downloader/window_test_fixture.h"
#include "tests/ui/screenshot.h"

namespace downloader {
namespace {

using namespace platform::literals;
using platform::ui::Colour;
using platform::ui::Picture;
using platform::ui::Rect;
using test_support::Reply;
using test_support::run_until;

bool near(Colour a, Colour b, int tolerance = 4) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// Text is dark on every ground the skins give the list.
bool is_ink(Colour c) {
    return c.red + c.green + c.blue < 3 * 128;
}

// The leftmost column of ink in each band of rows that holds ink, within
// x in [left, right): the captions' band first, then one band a row.
std::vector<int> ink_starts(const Picture& picture, Rect area, int left, int right) {
    std::vector<int> starts;
    bool in_band = false;
    for (int y = area.y; y < area.y + area.height; ++y) {
        std::optional<int> first;
        for (int x = left; x < right && !first; ++x) {
            if (is_ink(picture.pixel(x, y)))
                first = x;
        }
        if (first && !in_band)
            starts.push_back(*first);
        else if (first)
            starts.back() = std::min(starts.back(), *first);
        in_band = first.has_value();
    }
    return starts;
}

class Screens : public test_support::MainWindowTest {
  protected:
    void add_rows(int count) {
        for (int i = 0; i < count; ++i) {
            main_window->append_row("图片文件"_gbk,
                                    "http://127.0.0.1/img/" + std::to_string(i) + ".jpg",
                                    "分析完毕"_gbk);
        }
        ASSERT_TRUE(run_until([&] { return list_view().row_count() == count; }));
    }
};

TEST_F(Screens, MainWindowAtRestWearsTheSkinAndLinesUpItsCells) {
    ASSERT_TRUE(open_main_window());
    add_rows(5);
    const Picture shown = window().capture();
    test_support::save_screenshot(shown, "main_window/at_rest");
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(platform::ui::current_skin().has_value());
    const Colour bar_colour = platform::ui::current_skin()->bar;

    // The toolbar and the status bar both wear the skin's bar colour (right
    // of the last button, and inside the first status part).
    const Rect bar = tool_bar().bounds();
    EXPECT_TRUE(near(shown.pixel(bar.x + bar.width - 4, bar.y + 8), bar_colour));
    const Rect status = status_bar().bounds();
    const int status_middle = status.y + status.height / 2;
    EXPECT_TRUE(near(shown.pixel(200, status_middle), bar_colour));

    // Each border between two status parts (350, 500) is drawn.
    for (const int border : {350, 500}) {
        bool drawn = false;
        for (int x = border - 2; x <= border + 2 && !drawn; ++x)
            drawn = !near(shown.pixel(x, status_middle), bar_colour, 8);
        EXPECT_TRUE(drawn) << "no border at x=" << border;
    }

    // In each column the cells' text starts where its caption starts.
    const Rect list = list_view().bounds();
    int column_left = 0;
    for (const int width : {110, 400}) {
        const std::vector<int> starts =
            ink_starts(shown, list, column_left + 2, column_left + width - 2);
        ASSERT_GE(starts.size(), 2u) << "column at x=" << column_left;
        for (std::size_t row = 1; row < starts.size(); ++row)
            EXPECT_NEAR(starts[row], starts[0], 1)
                << "column at x=" << column_left << " row " << row;
        column_left += width;
    }
}

// The analysis runs (a page of the site never answers) while the pointer
// rests on "停止任务": its frame shows whole above the list.
TEST_F(Screens, ToolButtonFramesShowWholeDuringAnAnalysis) {
    std::string page = "<html>";
    for (int i = 0; i < 30; ++i)
        page += "<img src=\"img/" + std::to_string(i) + ".jpg\">";
    page += "<a href=\"slow.html\">slow</a></html>";
    server.route("/index.html", Reply::ok(page));
    // The transport sends a request again once when a kept connection
    // breaks before any answer: the second one is answered.
    std::atomic<int> slow_requests{0};
    server.route("/slow.html", [&](const test_support::RecordedRequest&) {
        return ++slow_requests == 1 ? Reply::stall() : Reply::not_found();
    });
    ASSERT_TRUE(open_main_window());
    new_task_through_dialog(server.url("/index.html"), "画廊");
    ASSERT_TRUE(click(ToolbarButton::start_analysis));
    // The pictures are listed and the crawl waits for the page that never
    // answers.
    ASSERT_TRUE(run_until([&] {
        for (const auto& request : server.requests()) {
            if (request.path == "/slow.html")
                return list_view().row_count() == 30;
        }
        return false;
    }));

    const std::string stop = toolbar_caption(ToolbarButton::stop_task);
    const Picture before = window().capture();
    ASSERT_TRUE(platform::ui::simulate_tool_hover(tool_bar(), stop, true));
    const Picture hovered = window().capture();
    test_support::save_screenshot(hovered, "main_window/analysis_hover_stop");

    // The button lies in the band the list leaves of the bar, and its hover
    // frame is drawn on it (its shadow reaching a few pixels further).
    const Rect bar = tool_bar().bounds();
    const Rect list = list_view().bounds();
    const Rect button = tool_bar().button_bounds(stop);
    ASSERT_GT(button.height, 0);
    EXPECT_GE(button.y, 0);
    EXPECT_LE(bar.y + button.y + button.height, list.y) << "the list covers the button's frame";
    constexpr int shadow = 3;
    int changed = 0;
    for (int y = bar.y; y < list.y; ++y) {
        for (int x = 0; x < bar.width; ++x) {
            if (near(before.pixel(x, y), hovered.pixel(x, y), 0))
                continue;
            ++changed;
            EXPECT_TRUE(
                x >= bar.x + button.x - shadow && x < bar.x + button.x + button.width + shadow &&
                y >= bar.y + button.y - shadow && y < bar.y + button.y + button.height + shadow)
                << "hover drawn off the button at " << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0) << "no hover frame";
    EXPECT_TRUE(platform::ui::simulate_tool_hover(tool_bar(), stop, false));

    ASSERT_TRUE(click(ToolbarButton::stop_task));
    server.release_stalls();
    // "创建成功..." and then the analysis's end.
    EXPECT_TRUE(wait_for_workers_and_boxes(2));
}

TEST_F(Screens, CreateTaskDialog) {
    ASSERT_TRUE(open_main_window());
    Picture shown;
    platform::ui::post_to_window_thread([&] {
        platform::ui::Window* dialog = CreateTaskWindow::open_dialog();
        if (dialog == nullptr)
            return;
        platform::ui::simulate_typing(dialog->edit_box(create_task_names::site_address_box()),
                                      "http://127.0.0.1/");
        platform::ui::simulate_typing(dialog->edit_box(create_task_names::task_name_box()), "画廊");
        shown = dialog->capture();
        platform::ui::simulate_click(dialog->push_button(create_task_names::cancel_button()));
    });
    ASSERT_TRUE(click(ToolbarButton::new_task));
    ASSERT_FALSE(shown.empty());
    test_support::save_screenshot(shown, "create_task_dialog");
}

}  // namespace
}  // namespace downloader
