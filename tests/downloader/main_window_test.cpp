// The main window: its controls at start, the start-up (skin file, update
// check), the clock, the close confirmation, the toolbar's button states
// and the commands that hand over to the desktop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "downloader/main_window.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/ui/picture.h"
#include "resources/resources.h"
#include "tests/downloader/engine_fixture.h"
#include "tests/downloader/window_test_fixture.h"

namespace downloader {
namespace {

using namespace platform::literals;
using platform::ui::MessageAnswer;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using platform::ui::MessageRecord;
using platform::ui::Rect;
using test_support::read_whole_file;
using test_support::Reply;
using test_support::run_until;
using test_support::write_whole_file;

// Groups the start-up tests; it adds nothing to test_support::MainWindowTest.
class MainWindowStart : public test_support::MainWindowTest {};

TEST_F(MainWindowStart, ShowsItsControlsInTheirStartStates) {
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().caption(), "Pictrawl");
    // The client area is the outer size of 703 by 424 less the platform's frame allowance.
    EXPECT_EQ(window().client_area().width, 703 - platform::ui::frame_allowance_width);
    EXPECT_EQ(window().client_area().height, 424 - platform::ui::frame_allowance_height);
    // Opening records no end code and shows no message box.
    EXPECT_TRUE(end_codes.empty());
    EXPECT_EQ(boxes.count(), 0u);

    const auto line = window().label(main_window_names::separator_line());
    ASSERT_TRUE(line.valid());
    EXPECT_EQ(line.bounds(), (Rect{0, 26, 696, 1}));
    EXPECT_EQ(line.text(), "");

    // Buttons left to right with the strip's pictures; separators are not
    // counted as buttons.
    const auto bar = tool_bar();
    EXPECT_EQ(bar.bounds(), (Rect{0, 27, 696, 27}));
    // The strip holds 16 by 16 cells side by side. A button's picture index selects the cell at x
    // = index * 16, so "开始分析" with index 15 uses x 240.
    const auto strip = platform::ui::Picture::decode(resources::get("pictures/toolbar_strip.jpg"));
    ASSERT_TRUE(strip.has_value());
    // At start only 新建任务, 开始分析, 离线下载 and 使用帮助 are enabled.
    const struct {
        const char* caption;
        int picture;
        bool enabled;
    } buttons[] = {{"新建任务", 3, true},  {"开始分析", 15, true}, {"开始下载", 1, false},
                   {"停止任务", 8, false}, {"离线下载", 9, true},  {"打开目录", 5, false},
                   {"使用帮助", 14, true}};
    ASSERT_EQ(bar.button_count(), 7);
    for (int i = 0; i < 7; ++i) {
        // Captions are held as GBK bytes, so the UTF-8 source text is converted before comparing.
        const std::string caption = test_support::gbk(buttons[i].caption);
        EXPECT_EQ(bar.button_caption(i), caption) << i;
        // Enabled state and picture are looked up by caption, and the caption by position, so both
        // the order and the caption of each button are pinned.
        EXPECT_EQ(bar.button_enabled(caption), buttons[i].enabled) << buttons[i].caption;
        const auto shown = bar.button_picture(caption);
        const auto cell = strip->crop(Rect{buttons[i].picture * 16, 0, 16, 16});
        // Width is asserted first so that the pixel reads below stay inside the 16 by 16 picture.
        ASSERT_EQ(shown.width(), 16) << buttons[i].caption;
        // Samples x and y at 0, 5, 10 and 15: sixteen pixels per button, not the whole cell.
        for (int y = 0; y < 16; y += 5) {
            for (int x = 0; x < 16; x += 5) {
                EXPECT_EQ(shown.pixel(x, y), cell.pixel(x, y)) << buttons[i].caption;
            }
        }
    }

    const auto list = list_view();
    EXPECT_EQ(list.bounds(), (Rect{0, 49, 695, 328}));
    ASSERT_EQ(list.column_count(), 3);
    EXPECT_EQ(list.column_title(0), "文件类型"_gbk);
    EXPECT_EQ(list.column_title(1), "远程文件地址"_gbk);
    EXPECT_EQ(list.column_title(2), "下载进度"_gbk);
    EXPECT_EQ(list.column_width(0), 110);
    EXPECT_EQ(list.column_width(1), 400);
    EXPECT_EQ(list.column_width(2), 150);
    EXPECT_EQ(list.row_count(), 0);

    const auto status = status_bar();
    ASSERT_EQ(status.part_count(), 3);
    EXPECT_EQ(status.part_width(0), 350);
    EXPECT_EQ(status.part_width(1), 150);
    EXPECT_EQ(status.part_width(2), 200);
    EXPECT_EQ(status.part_text(0), "");
    EXPECT_EQ(status.part_text(1), "");
    // Before the first clock tick the third part holds a fixed label.
    EXPECT_EQ(status.part_text(2), "  现行时间"_gbk);
    EXPECT_TRUE(window().timer_running(main_window_names::clock_timer()));
}

TEST_F(MainWindowStart, UpdateCheckEndsTheProgramUnlessTheVersionIsTheSame) {
    // Records each start of the program file "update" in the sandbox. Runs pile up across the
    // cases below.
    test_support::RecordedProgram updater(sandbox.file("update"));
    const MessageRecord question{"发现最新版本，当前版本需要升级！是否现在升级？"_gbk, "询问"_gbk,
                                 MessageIcon::question, MessageButtons::yes_no};
    const MessageRecord notice{"请升级至最新版本使用！"_gbk, "Pictrawl", MessageIcon::none,
                               MessageButtons::ok};
    struct Case {
        const char* what;
        Reply answer;
        MessageAnswer planned;
        bool updates;
        std::vector<MessageRecord> expected_boxes;
    };
    // The body's first line must equal 1.0.1022 exactly: a trailing "\r\n" still matches, but a
    // trailing space or an empty first line does not. A 500 status or an empty body skips the
    // check with no box. On a mismatch the window asks. Yes ends the program and starts the
    // updater; No does the same after one more notice box.
    const Case cases[] = {
        {"same version", Reply::ok("1.0.1022", "text/plain"), MessageAnswer::yes, false, {}},
        {"same version, line break",
         Reply::ok("1.0.1022\r\n", "text/plain"),
         MessageAnswer::yes,
         false,
         {}},
        {"error status", Reply::with_status(500, "1.0.1023"), MessageAnswer::yes, false, {}},
        {"empty body", Reply::ok("", "text/plain"), MessageAnswer::yes, false, {}},
        {"trailing space, Yes",
         Reply::ok("1.0.1022 ", "text/plain"),
         MessageAnswer::yes,
         true,
         {question}},
        {"newer version, No",
         Reply::ok("1.0.1023", "text/plain"),
         MessageAnswer::no,
         true,
         {question, notice}},
        {"empty first line",
         Reply::ok("\r\n1.0.1022", "text/plain"),
         MessageAnswer::yes,
         true,
         {question}},
    };
    // Counts the expected updater starts over all cases, since the recorder keeps earlier runs.
    std::size_t started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/gengxin/version.txt", c.answer);
        // A recorder per case, so records() holds only the boxes of this opening, each answered
        // with the case's planned answer.
        platform::ui::MessageRecorder case_boxes;
        case_boxes.plan_answer(c.planned);
        end_codes.clear();
        ASSERT_TRUE(open_main_window());
        EXPECT_EQ(case_boxes.records(), c.expected_boxes);
        EXPECT_EQ(window().visible(), !c.updates);
        if (c.updates) {
            EXPECT_EQ(end_codes, std::vector<int>{0});
            ++started;
            const auto runs = updater.wait_for_runs(started);
            ASSERT_EQ(runs.size(), started) << "the updater was not started";
            // The last recorded run belongs to this case and carries no arguments.
            EXPECT_TRUE(runs.back().empty()) << "the updater takes no arguments";
        } else {
            EXPECT_TRUE(end_codes.empty());
        }
        // Destroying the window lets the next case open a fresh one, which fetches the version
        // again.
        main_window.reset();
    }
    EXPECT_EQ(updater.runs().size(), started);
}

TEST_F(MainWindowStart, UnreachableServiceOrMissingUpdaterNeverBlocksTheStart) {
    // A port nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    // Points the version check at that dead port.
    write_settings(
        {"service_base_address=http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"});
    ASSERT_TRUE(open_main_window());
    // A failed connection is treated like a matching version: the window shows and no box appears.
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(boxes.count(), 0u);
    main_window.reset();

    // No updater in the program folder: the program still ends.
    write_settings({});
    // With the setting dropped, the version is asked of the test server, routed here to answer a
    // different one.
    server.route("/gengxin/version.txt", Reply::ok("2.0", "text/plain"));
    ASSERT_TRUE(open_main_window());
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(end_codes, std::vector<int>{0});
}

TEST_F(MainWindowStart, SkinFileIsWrittenHiddenOnlyWhenMissing) {
    const std::string skin_file = sandbox.file("SkinH_EL.dll");
    // The bytes the window is expected to write when the file is missing.
    const auto library = platform::ui::skin_library_bytes();
    ASSERT_TRUE(open_main_window());
    EXPECT_EQ(read_whole_file(skin_file),
              std::string(reinterpret_cast<const char*>(library.data()), library.size()));
    // A freshly written file is also marked hidden.
    EXPECT_TRUE(platform::is_hidden(platform::program_folder() + "\\SkinH_EL.dll"));
    // The built-in skin of the settings is attached.
    const auto skin_13 = platform::ui::parse_skin(platform::ui::builtin_skin(13));
    ASSERT_TRUE(skin_13.ok());
    ASSERT_TRUE(platform::ui::current_skin().has_value());
    EXPECT_EQ(*platform::ui::current_skin(), *skin_13);
    main_window.reset();

    // An existing file, even a damaged one, stays as it is.
    std::filesystem::remove(skin_file);
    // The file is removed first so that it holds only the test's bytes.
    write_whole_file(skin_file, "older library");
    // Skin 5 still takes effect although the file is left as it is.
    write_settings({"skin_number=5"});
    ASSERT_TRUE(open_main_window());
    EXPECT_EQ(read_whole_file(skin_file), "older library");
    // The file the test wrote is neither replaced nor made hidden.
    EXPECT_FALSE(platform::is_hidden(platform::program_folder() + "\\SkinH_EL.dll"));
    const auto skin_5 = platform::ui::parse_skin(platform::ui::builtin_skin(5));
    ASSERT_TRUE(skin_5.ok());
    ASSERT_TRUE(platform::ui::current_skin().has_value());
    EXPECT_EQ(*platform::ui::current_skin(), *skin_5);
}

TEST_F(MainWindowStart, ClockWritesTheDateTextEverySecond) {
    // The production period is one second. The options shorten it to 10 ms so run_until sees ticks
    // quickly.
    EXPECT_EQ(MainWindowOptions::kClockPeriod, std::chrono::milliseconds(1000));
    // With the clock fixed at 14:00:00 the text ends with the hour. At 14:00:05 minutes and
    // seconds follow, with the minute shown as 0.
    platform::set_clock_for_testing(
        [] { return platform::make_date_time(2013, 10, 21, 14, 0, 0); });
    MainWindowOptions options;
    options.clock_period = std::chrono::milliseconds(10);
    ASSERT_TRUE(open_main_window(options));
    EXPECT_TRUE(run_until([&] { return status_bar().part_text(2) == "  2013年10月21日14时"_gbk; }))
        << test_support::utf8(status_bar().part_text(2));
    platform::set_clock_for_testing(
        [] { return platform::make_date_time(2013, 10, 21, 14, 0, 5); });
    EXPECT_TRUE(run_until([&] {
        return status_bar().part_text(2) == "  2013年10月21日14时0分5秒"_gbk;
    })) << test_support::utf8(status_bar().part_text(2));
}

class MainWindowCommands : public test_support::MainWindowTest {
  protected:
    // A two-page site: index.html holds one picture and a link to b.html, which holds another
    // picture.
    MainWindowCommands() {
        server.route("/index.html", Reply::ok(R"(<img src="a.jpg"><a href="b.html">b</a>)"));
        server.route("/b.html", Reply::ok(R"(<img src="c.gif">)"));
        server.route("/a.jpg", Reply::ok("A", "image/jpeg"));
        server.route("/c.gif", Reply::ok("C", "image/gif"));
    }
};

// Each event of a task and the states of "开始分析", "开始下载", "停止任务"
// and "打开目录" after it; the always-enabled buttons stay enabled.
TEST_F(MainWindowCommands, ButtonStatesFollowTheTask) {
    ASSERT_TRUE(open_main_window());
    const std::string site = server.url("/index.html");
    // Tally of the message boxes the steps are expected to show, checked against boxes.count() at
    // the end.
    std::size_t shown = 0;
    // An ended worker shows one closing box. wait_for_workers_and_boxes waits until the workers
    // are done and that many boxes were shown.
    const auto worker_ends = [&] {
        ++shown;
        EXPECT_TRUE(wait_for_workers_and_boxes(shown));
    };
    // states has one letter per task button, E for enabled and D for disabled, in the order 开始分析,
    // 开始下载, 停止任务, 打开目录. For example, "DDED" is a running analysis with only 停止任务 on.
    struct Step {
        const char* event;
        std::function<void()> act;
        const char* states;
    };
    const Step steps[] = {
        {"start of the program", [] {}, "EDDD"},
        {"开始分析 without a task",
         [&] {
             EXPECT_TRUE(click(ToolbarButton::start_analysis));
             ++shown;
             EXPECT_EQ(test_support::utf8(boxes.last().text), "请点击 [新建任务] 创建新下载！");
         },
         "EDDD"},
        {"新建任务, cancelled", [&] { new_task_through_dialog(site, "t", true); }, "EDDD"},
        {"新建任务, created",
         [&] {
             new_task_through_dialog(site, "t");
             // Creating a task shows one box; a cancelled dialog shows none, so only this step
             // counts a box.
             ++shown;
         },
         "EDDD"},
        {"开始分析 clicked", [&] { EXPECT_TRUE(click(ToolbarButton::start_analysis)); }, "DDED"},
        {"analysis ended", worker_ends, "DEEE"},
        {"新建任务 after an analysis",
         [&] {
             new_task_through_dialog(site, "t2");
             ++shown;
             // states_in_dialog is read while the dialog is open. The buttons are already reset by
             // then, with 打开目录 left on from the earlier analysis.
             EXPECT_EQ(states_in_dialog, "EDDE") << "set before the dialog opens";
         },
         "EDDE"},
        {"开始分析 again", [&] { EXPECT_TRUE(click(ToolbarButton::start_analysis)); }, "DDEE"},
        {"analysis ended again", worker_ends, "DEEE"},
        {"停止任务 after a complete analysis",
         [&] { EXPECT_TRUE(click(ToolbarButton::stop_task)); }, "EDDE"},
        {"开始分析 once more", [&] { EXPECT_TRUE(click(ToolbarButton::start_analysis)); }, "DDEE"},
        {"analysis ended once more", worker_ends, "DEEE"},
        {"开始下载 clicked", [&] { EXPECT_TRUE(click(ToolbarButton::start_download)); }, "DDEE"},
        {"download ended", worker_ends, "EDDE"},
        {"开始分析 when no worker can start",
         [&] {
             // After the shutdown request no worker starts.
             EXPECT_TRUE(platform::stop_and_join_workers(std::chrono::milliseconds(0)));
             // The click is accepted but starts nothing, so the states stay the same and no box is
             // shown.
             EXPECT_TRUE(click(ToolbarButton::start_analysis));
             // Lets workers start again for the later steps and tests.
             platform::reset_workers_for_testing();
         },
         "EDDE"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(task_button_states(), step.states) << step.event;
        for (ToolbarButton b :
             {ToolbarButton::new_task, ToolbarButton::offline_download, ToolbarButton::help}) {
            EXPECT_TRUE(tool_bar().button_enabled(toolbar_caption(b))) << step.event;
        }
    }
    EXPECT_EQ(boxes.count(), shown);
    EXPECT_TRUE(end_codes.empty());
}

TEST_F(MainWindowCommands, CloseAsksAndEndsOnlyOnYes) {
    ASSERT_TRUE(open_main_window());
    const MessageRecord question{"请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk,
                                 MessageIcon::question, MessageButtons::yes_no};
    // No: the window and a running analysis go on untouched.
    test_support::Gate gate;
    // The page request blocks on the gate, holding the analysis mid-request while the close is
    // asked.
    server.route("/slow.html", [gate = gate.waiter()](const test_support::RecordedRequest&) {
        gate.arrive_and_wait();
        return Reply::ok(R"(<img src="a.jpg">)");
    });
    new_task_through_dialog(server.url("/slow.html"), "t");
    ASSERT_TRUE(click(ToolbarButton::start_analysis));
    // Waiting for the arrival makes sure the worker is inside the request before the box is
    // answered.
    ASSERT_TRUE(run_until([&] { return gate.arrived(); }));
    boxes.plan_answer(MessageAnswer::no);
    // With No, request_close returns false.
    EXPECT_FALSE(window().request_close());
    EXPECT_TRUE(window().is_open());
    EXPECT_EQ(boxes.last(), question);
    EXPECT_TRUE(end_codes.empty());
    // The task's stop flag stays 0, so No does not stop the analysis.
    EXPECT_EQ(task.stop_flag(), 0);
    gate.open();
    // Three boxes by now: the task creation, the close question and the end of the analysis.
    ASSERT_TRUE(wait_for_workers_and_boxes(3));
    EXPECT_EQ(test_support::utf8(boxes.last().text),
              "分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 ]进行图片文件取回！");

    // Yes: the program ends with code 0.
    boxes.plan_answer(MessageAnswer::yes);
    // Yes returns true and records end code 0 after the same question is shown.
    EXPECT_TRUE(window().request_close());
    EXPECT_EQ(boxes.last(), question);
    EXPECT_EQ(end_codes, std::vector<int>{0});
}

TEST_F(MainWindowCommands, FolderAndHelpOpenThroughTheOpenerAsOneArgument) {
    ASSERT_TRUE(open_main_window());
    ASSERT_TRUE(click(ToolbarButton::help));
    // Help opens the service's /yhfk/ address as the only argument.
    auto runs = opener.wait_for_runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{server.url("/yhfk/")});

    // A task name with a space and a semicolon checks that the folder path reaches the opener as
    // one argument, not split.
    new_task_through_dialog(server.url("/index.html"), "图集 a;b");
    ASSERT_TRUE(click(ToolbarButton::start_analysis));
    // Two boxes by now: task creation and the end of the analysis. The end of the download makes
    // three.
    ASSERT_TRUE(wait_for_workers_and_boxes(2));
    ASSERT_TRUE(click(ToolbarButton::start_download));
    ASSERT_TRUE(wait_for_workers_and_boxes(3));
    ASSERT_TRUE(click(ToolbarButton::open_folder));
    runs = opener.wait_for_runs(2);
    ASSERT_EQ(runs.size(), 2u);
    // The task folder under the sandbox's 工程项目 folder, with a trailing slash.
    const std::vector<std::string> folder{sandbox.path() + "/工程项目/图集 a;b/"};
    // Either run may hold the folder, so the test does not rely on the order in which runs are
    // recorded.
    EXPECT_TRUE(runs[0] == folder || runs[1] == folder)
        << "opened: " << runs[0][0] << " and " << runs[1][0];
}

// A worker's rows reach the list in batches: all of them, in order, and
// before the status text, button state and box the worker hands over after
// them; rows with nothing after them arrive too.
TEST_F(MainWindowStart, WorkerRowsArriveInOrderBeforeWhatFollowsThem) {
    ASSERT_TRUE(open_main_window());
    constexpr int kBurst = 2000;
    // A snapshot of what the window showed when a box came up: the list's rows, status part 1 and
    // the state of 开始下载.
    struct AtABox {
        int rows = -1;
        std::string status;
        bool download_enabled = false;
    };
    std::vector<AtABox> at_boxes;
    // The responder runs as each box is shown; it takes a snapshot, then answers OK.
    platform::ui::set_message_responder([&](const MessageRecord&) {
        at_boxes.push_back(
            {list_view().row_count(), status_bar().part_text(1),
             tool_bar().button_enabled(toolbar_caption(ToolbarButton::start_download))});
        return MessageAnswer::ok;
    });
    auto address = [](int i) { return "http://127.0.0.1/img/" + std::to_string(i) + ".jpg"; };
    std::atomic<bool> boxes_closed{false};
    // Calls the TaskView from a second thread, as a worker would.
    std::thread worker([&] {
        TaskView& view = *main_window;
        auto burst = [&](int from) {
            for (int i = from; i < from + kBurst; ++i) {
                view.append_row("图片文件"_gbk, address(i), "分析完毕"_gbk);
                // Status text follows every row, so the count seen at a box shows whether all rows
                // before it had arrived.
                view.set_status_text(1, "  图片数量："_gbk + std::to_string(i + 1));
            }
        };
        burst(0);
        view.show_message("分析任务已经停止！"_gbk);
        burst(kBurst);
        view.set_button_enabled(ToolbarButton::start_download, true);
        view.show_message("分析任务已经停止！"_gbk);
        // Set once the second box has returned. The five rows after it have nothing else behind
        // them.
        boxes_closed = true;
        for (int i = 2 * kBurst; i < 2 * kBurst + 5; ++i)
            view.append_row("图片文件"_gbk, address(i), "分析完毕"_gbk);
    });
    const int total = 2 * kBurst + 5;
    // Waits for the second box and all 4005 rows. The join comes after, so the worker has ended
    // before the asserts run.
    const bool all = run_until([&] { return boxes_closed && list_view().row_count() == total; });
    worker.join();
    ASSERT_TRUE(all) << list_view().row_count() << " rows";
    ASSERT_EQ(at_boxes.size(), 2u);
    // The first box came after 2000 rows and the status for the 2000th picture, but before the
    // enable call.
    EXPECT_EQ(at_boxes[0].rows, kBurst);
    EXPECT_EQ(at_boxes[0].status, "  图片数量："_gbk + std::to_string(kBurst));
    EXPECT_FALSE(at_boxes[0].download_enabled);
    EXPECT_EQ(at_boxes[1].rows, 2 * kBurst);
    EXPECT_EQ(at_boxes[1].status, "  图片数量："_gbk + std::to_string(2 * kBurst));
    // The second box saw all 4000 rows of both bursts and the enable that was sent just before it.
    EXPECT_TRUE(at_boxes[1].download_enabled);
    // rows() joins the three columns of each row with "|".
    const std::vector<std::string> shown = rows();
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(shown[static_cast<std::size_t>(i)], "图片文件|" + address(i) + "|分析完毕") << i;
    // Scrolled to the end: the list shows fewer than 30 rows at a time.
    EXPECT_GT(list_view().top_row(), total - 30);
}

}  // namespace
}  // namespace downloader
