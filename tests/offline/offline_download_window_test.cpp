// The offline-download window, opened by the real main window's "离线下载"
// and talking to the netdb.asp fixture.

#include "offline/offline_download_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "offline/gateway_globals.h"
#include "platform/ui/application.h"
#include "platform/ui/thread_timer.h"
#include "tests/downloader/window_test_fixture.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/wait_for.h"

namespace {

using namespace platform::literals;
using downloader::ToolbarButton;
using offline::OfflineDownloadWindow;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using platform::ui::MessageRecord;
using platform::ui::Window;
using test_support::GatewayFixture;
using test_support::Reply;
using test_support::run_until;
using test_support::utf8;

namespace names = offline::offline_window_names;

// The gateway fixture's starting clock value; TheClockTicksWhileAReplyIsDelayed counts ticks as
// the distance of the client's server_clock from it, so kClock + 2 means two ticks.
constexpr std::int64_t kClock = 1700000000;

// Fixture for tests that open the real main window and drive the offline dialog from timers on the
// window thread, with `gateway` answering netdb.asp on the base's server.
class OfflineWindowTest : public test_support::MainWindowTest {
  protected:
    // The gateway globals must exist before any window opens, and the platform clock is pinned so
    // that a filed request's date text is always "2014年03月05日".
    OfflineWindowTest() {
        offline::create_gateway_globals();
        platform::set_clock_for_testing(
            [] { return platform::make_date_time(2014, 3, 5, 10, 20, 30); });
        gateway.set_clock(kClock);
    }
    // Order matters: stalled replies are released first so their workers can finish, then no
    // worker may still be running when the gateway globals they use are destroyed.
    ~OfflineWindowTest() override {
        server.release_stalls();
        EXPECT_TRUE(run_until([] { return platform::running_worker_count() == 0; }));
        offline::destroy_gateway_globals();
    }

    // Runs `action` on the window thread, once, as soon as `ready` holds;
    // looked at every few milliseconds while the thread dispatches events
    // (inside waits and modal loops too).
    static void when(std::function<bool()> ready, std::function<void()> action) {
        // The id lives in shared storage because the timer routine is created before
        // start_thread_timer returns its id; zero marks the timer as stopped, so a tick that comes
        // again while `action` runs a nested event loop does nothing and `action` runs at most
        // once.
        auto id = std::make_shared<platform::ui::TimerId>(0);
        *id = platform::ui::start_thread_timer(std::chrono::milliseconds(5), [=] {
            if (*id == 0 || !ready())
                return;
            platform::ui::stop_thread_timer(*id);
            *id = 0;
            action();
        });
    }

    // Clicks "离线下载" and, once the window is shown (its opening done),
    // runs `inside` in it and closes it. False when the window never showed.
    bool with_offline_window(std::function<void(Window&)> inside) {
        // Shared with the timer, which outlives this call. Once `over` is set after the click, the
        // next tick finds `ready` true and the action returns at once, which stops the timer
        // instead of leaving it polling.
        auto reached = std::make_shared<bool>(false);
        auto over = std::make_shared<bool>(false);
        when(
            [over] {
                const Window* dialog = OfflineDownloadWindow::open_dialog();
                return *over || (dialog != nullptr && dialog->visible());
            },
            [over, reached, inside] {
                if (*over)
                    return;
                *reached = true;
                Window& dialog = *OfflineDownloadWindow::open_dialog();
                inside(dialog);
                dialog.close();
            });
        // The whole dialog, and so `inside`, runs within this click, because the timer fires while
        // the window thread dispatches events; when the click returns, `reached` tells whether the
        // action ever ran.
        EXPECT_TRUE(click(ToolbarButton::offline_download));
        *over = true;
        return *reached;
    }

    static std::vector<std::string> list_rows(const Window& dialog) {
        const platform::ui::ListView list = dialog.list_view(names::request_list());
        std::vector<std::string> rows;
        for (int r = 0; r < list.row_count(); ++r) {
            std::string row;
            for (int c = 0; c < list.column_count(); ++c)
                row += (c ? "|" : "") + utf8(list.cell(r, c));
            rows.push_back(row);
        }
        return rows;
    }

    // The fixture's rows of a user, newest first, as the list shows them.
    std::vector<std::string> stored_rows(const std::string& user, std::size_t at_most = 10) {
        std::vector<std::string> rows;
        auto all = gateway.rows();
        std::reverse(all.begin(), all.end());
        for (const auto& row : all) {
            if (row.user == user && rows.size() < at_most)
                rows.push_back(utf8(row.time) + "|" + utf8(row.dizhi) + "|" + utf8(row.jindu) +
                               "|" + utf8(row.quhui));
        }
        return rows;
    }

    // The box is emptied first so no earlier text prefixes the new address; an empty address skips
    // typing, which lets a test submit an empty box.
    static void submit(Window& dialog, const std::string& address_utf8) {
        const platform::ui::EditBox box = dialog.edit_box(names::address_box());
        box.set_text("");
        if (!address_utf8.empty()) {
            EXPECT_TRUE(platform::ui::simulate_typing(box, address_utf8));
        }
        EXPECT_TRUE(platform::ui::simulate_click(dialog.push_button(names::submit_button())));
    }

    // Counts every netdb.asp request whatever its body; the unreadable-clock test expects exactly
    // one.
    std::size_t gateway_requests() const {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [](const auto& r) { return r.path == "/netdb.asp"; }));
    }

    // Counts requests by body prefix: "C=1" requests are filings and "C=2" requests are listings,
    // as the tests below use them.
    std::size_t requests_with(std::string_view body_prefix) const {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
            return r.body.starts_with(body_prefix);
        }));
    }

    // The message record a test expects; the text is converted to GBK to match what the dialog
    // shows, with the program caption and an OK button.
    static MessageRecord box(std::string_view utf8_text, MessageIcon icon) {
        return {test_support::gbk(utf8_text), platform::ui::program_caption(), icon,
                MessageButtons::ok};
    }

    // Built on the base's server, so every row the window lists or files passes through this
    // fixture.
    GatewayFixture gateway{server};
};

TEST_F(OfflineWindowTest, OpensFromTheToolbarAndListsTheUsersNewestTen) {
    // The day text takes i % 10 after a "0", so row 12 gets "2014年03月02日"; that is why the newest
    // listed row starts with 02, not 12.
    for (int i = 1; i <= 12; ++i) {
        gateway.add_row("guest", "2014年03月0"_gbk + std::to_string(i % 10) + "日"_gbk,
                        "http://site" + std::to_string(i) + "/", "审核中"_gbk, "稍后显示"_gbk);
    }
    gateway.add_row("guest2", "t", "http://not-mine/", "x", "y");
    ASSERT_TRUE(open_main_window());

    bool seen = false;
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        seen = true;
        EXPECT_EQ(utf8(dialog.caption()), "离线下载");
        const platform::ui::ListView list = dialog.list_view(names::request_list());
        ASSERT_EQ(list.column_count(), 4);
        EXPECT_EQ(utf8(list.column_title(0)), "申请日期");
        EXPECT_EQ(utf8(list.column_title(3)), "取回地址");
        EXPECT_EQ(utf8(dialog.edit_box(names::address_box()).text()), "http://www.");
        EXPECT_EQ(list_rows(dialog), stored_rows("guest"));
        // Twelve rows are stored for the user but the listing stops at ten.
        EXPECT_EQ(list_rows(dialog).size(), 10u);
        EXPECT_EQ(list_rows(dialog).front(), "2014年03月02日|http://site12/|审核中|稍后显示");
    }));
    EXPECT_TRUE(seen);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(gateway.refused().empty());
    // The clock timer goes on after the window has closed.
    const std::int64_t before = offline::gateway_state().scramble.server_clock;
    // The clock started by the window keeps moving the client's server_clock after the window is
    // gone.
    EXPECT_TRUE(run_until([&] { return offline::gateway_state().scramble.server_clock > before; }));
}

// The apostrophe in the address is quoted when the filing is built and must arrive in the fixture
// unchanged.
TEST_F(OfflineWindowTest, FilesARequestAndListsItAtTheTop) {
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        EXPECT_TRUE(list_rows(dialog).empty());
        submit(dialog, "http://it's.example/");
        EXPECT_EQ(boxes.last(), box("添加完成", MessageIcon::information));
        EXPECT_EQ(list_rows(dialog),
                  std::vector<std::string>{"2014年03月05日|http://it's.example/|审核中|稍后显示"});
        // The edit box keeps its text.
        EXPECT_EQ(utf8(dialog.edit_box(names::address_box()).text()), "http://it's.example/");
    }));
    ASSERT_EQ(gateway.rows().size(), 1u);
    EXPECT_EQ(gateway.rows()[0].dizhi, "http://it's.example/");  // stored intact
    EXPECT_EQ(gateway.rows()[0].user, "guest");
}

// Traces the listing count from `queries`: an empty box sends nothing (+0), a control byte sends
// only a listing (+1), blanks file and list (+2), and a refused filing still lists (+3).
TEST_F(OfflineWindowTest, RefusedAndEmptySubmissions) {
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        // An empty address: a plain notice, nothing sent, no new listing.
        const std::size_t queries = requests_with("C=2");
        submit(dialog, "");
        EXPECT_EQ(boxes.last(), box("请输入需要下载的目标站地址！", MessageIcon::none));
        EXPECT_EQ(requests_with("C=1"), 0u);
        EXPECT_EQ(requests_with("C=2"), queries);

        // A control byte (pasted, say) never reaches the service.
        dialog.edit_box(names::address_box()).set_text("http://a/\x01b");
        EXPECT_TRUE(platform::ui::simulate_click(dialog.push_button(names::submit_button())));
        EXPECT_EQ(boxes.last(), box("提交错误！", MessageIcon::error));
        EXPECT_EQ(requests_with("C=1"), 0u);
        EXPECT_EQ(requests_with("C=2"), queries + 1);  // listed again all the same

        // Blanks are an address like any other.
        submit(dialog, "   ");
        EXPECT_EQ(boxes.last(), box("添加完成", MessageIcon::information));

        // The service answers with a failure: an error, and the list is
        // refreshed all the same.
        gateway.shape_replies(1, [](Reply) { return Reply::ok("-1 refused", "text/plain"); });
        submit(dialog, "http://b/");
        EXPECT_EQ(boxes.last(), box("提交错误！", MessageIcon::error));
        EXPECT_EQ(requests_with("C=2"), queries + 3);
        EXPECT_EQ(list_rows(dialog), stored_rows("guest"));

        // Filed, but the listing after it fails: an empty list, no message.
        gateway.shape_replies(1, {});
        gateway.shape_replies(2, [](Reply) { return Reply::not_found(); });
        submit(dialog, "http://c/");
        EXPECT_EQ(boxes.last(), box("添加完成", MessageIcon::information));
        EXPECT_TRUE(list_rows(dialog).empty());
    }));
}

// With a clock reply that cannot be read, the window sends neither a listing at opening nor a
// filing, shows no message at opening, and only reports an error on submit.
TEST_F(OfflineWindowTest, AnUnreadableClockLeavesAnUnusableWindow) {
    gateway.set_clock_text("not a clock");
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        EXPECT_TRUE(list_rows(dialog).empty());
        EXPECT_EQ(boxes.count(), 0u);
        submit(dialog, "http://a/");
        EXPECT_EQ(boxes.last(), box("提交错误！", MessageIcon::error));
    }));
    EXPECT_EQ(gateway_requests(), 1u);  // the clock request only
}

// The settings write is expected to complain on stderr about the "a%" user name, and afterwards
// nothing is listed or filed for it even though a row exists.
TEST_F(OfflineWindowTest, AnUnusableUserNameListsAndFilesNothing) {
    testing::internal::CaptureStderr();
    write_settings({"service_user_name=a%"});
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    gateway.add_row("a%", "t", "http://x/", "x", "y");
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        EXPECT_TRUE(list_rows(dialog).empty());
        submit(dialog, "http://a/");
        EXPECT_EQ(boxes.last(), box("提交错误！", MessageIcon::error));
    }));
    EXPECT_EQ(requests_with("C=1"), 0u);
    EXPECT_EQ(requests_with("C=2"), 0u);
}

TEST_F(OfflineWindowTest, TheClockTicksWhileAReplyIsDelayed) {
    gateway.add_row("guest", "t", "http://a/", "x", "y");
    // The listing's reply is held back until the clock read at opening has
    // gone on twice: the clock ticks while the window waits for it.
    auto ticked_twice = std::make_shared<std::atomic<bool>>(false);
    // Runs on the server's side and blocks that reply until the flag is set; the window thread
    // must keep ticking its clock meanwhile, or the flag is never set and the reply stays held.
    gateway.shape_replies(2, [ticked_twice](Reply reply) {
        (void)test_support::wait_for([&] { return ticked_twice->load(); });
        return reply;
    });
    // Polled from the window thread: it sets the flag once the client's clock is two ticks past
    // kClock.
    when([] { return offline::gateway_state().scramble.server_clock - kClock >= 2; },
         [ticked_twice] { *ticked_twice = true; });
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        EXPECT_TRUE(ticked_twice->load());
        EXPECT_EQ(list_rows(dialog).size(), 1u);
    }));
}

// A two-second transport limit bounds the stalled filing even though events keep arriving during
// the wait.
TEST_F(OfflineWindowTest, AStalledGatewayEndsAtTheTransportTimeOut) {
    write_settings({"low_speed_time_s=2"});
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        gateway.shape_replies(1, [](Reply) { return Reply::stall(); });
        // Events (the clock's, ours) keep re-arming the wait, yet the
        // request ends.
        bool dispatched_while_stalled = false;
        // This only fires if the window thread dispatches events while submit waits for the
        // stalled filing.
        when([&] { return requests_with("C=1") > 0; }, [&] { dispatched_while_stalled = true; });
        submit(dialog, "http://a/");
        EXPECT_EQ(boxes.last(), box("提交错误！", MessageIcon::error));
        EXPECT_TRUE(dispatched_while_stalled);
    }));
}

// Three old rows plus the first and second filings give the five rows expected, and two "添加完成"
// boxes mean each filing was reported exactly once.
TEST_F(OfflineWindowTest, ASubmissionInsideAListingNeitherDoublesNorLosesRows) {
    for (int i = 1; i <= 3; ++i)
        gateway.add_row("guest", "t", "http://old" + std::to_string(i) + "/", "x", "y");
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        // While the listing after the first submission waits for its reply,
        // the user submits again; that reply comes once the second
        // submission is over.
        struct Held {
            std::atomic<bool> taken{false};
            std::atomic<bool> released{false};
        };
        auto held = std::make_shared<Held>();
        gateway.shape_replies(2, [held](Reply reply) {
            // exchange() holds back only the first listing's reply; the nested submission's own
            // listing must pass through, since the release comes only after that nested submit
            // returns.
            if (!held->taken.exchange(true))
                (void)test_support::wait_for([&] { return held->released.load(); });
            return reply;
        });
        const std::size_t queries = requests_with("C=2");
        bool nested = false;
        // Fires once the first filing's listing request has been recorded, i.e. while the window
        // waits for its held reply.
        when([&] { return requests_with("C=2") > queries; },
             [&] {
                 nested = true;
                 submit(dialog, "http://second/");
                 held->released = true;
             });
        submit(dialog, "http://first/");
        EXPECT_TRUE(nested);
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_EQ(list_rows(dialog), stored_rows("guest"));
        EXPECT_EQ(list_rows(dialog).size(), 5u);
    }));
}

// The window is closed and the stall released from inside the filing's wait, so the worker ends
// and the handler returns to a closed window.
TEST_F(OfflineWindowTest, ClosingTheWindowDuringAWaitLeavesNothingBehind) {
    ASSERT_TRUE(open_main_window());
    EXPECT_TRUE(with_offline_window([&](Window& dialog) {
        gateway.shape_replies(1, [](Reply) { return Reply::stall(); });
        when([&] { return requests_with("C=1") > 0; },
             [&] {
                 dialog.close();
                 server.release_stalls();
             });
        submit(dialog, "http://a/");
        EXPECT_FALSE(dialog.is_open());
    }));
    // The handler saw its window gone: no message, no listing after it.
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(requests_with("C=2"), 1u);  // the one at opening
}

}  // namespace
