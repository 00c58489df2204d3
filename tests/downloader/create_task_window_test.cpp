// The create-task dialog: its layout, the checks of "创建", "取消", and the
// page-source view.

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <optional>

#include "downloader/create_task_window.h"
#include "platform/files.h"
#include "platform/ui/wait_cursor.h"
#include "tests/downloader/window_test_fixture.h"

namespace downloader {
namespace {

using namespace platform::literals;
using platform::ui::ControlKind;
using platform::ui::EditBox;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;
using platform::ui::MessageRecord;
using platform::ui::Rect;
using platform::ui::Window;
using test_support::read_whole_file;
using test_support::Reply;
using test_support::run_until;
using test_support::utf8;
using test_support::write_whole_file;
namespace names = create_task_names;

// Each test body runs inside the create-task dialog's modal loop. run_dialog queues the body on
// the window thread before run() starts, so the body runs from within that loop and finds the
// dialog through open_dialog().
class CreateTaskDialog : public test_support::MainWindowTest {
  protected:
    // Runs the dialog; `inside` runs in its modal loop and must end it.
    int run_dialog(const std::function<void(Window&)>& inside) {
        // This flag is set only when the queued body found an open dialog. If open_dialog()
        // returned null, the body does nothing and the EXPECT_TRUE below reports it.
        bool reached = false;
        platform::ui::post_to_window_thread([&] {
            Window* dialog = CreateTaskWindow::open_dialog();
            if (dialog == nullptr)
                return;
            reached = true;
            inside(*dialog);
        });
        // The dialog works on the fixture's shared task, so tests read what "创建" stored through
        // task afterwards.
        CreateTaskWindow create(task);
        // run() blocks until the body ends the dialog. Per the tests below, the code is 1 after a
        // successful create and 0 after a refusal followed by cancel.
        const int code = create.run(nullptr);
        EXPECT_TRUE(reached);
        // Once run() returns, no dialog may still be registered as open, or the next case's body
        // would find a stale one.
        EXPECT_EQ(CreateTaskWindow::open_dialog(), nullptr);
        return code;
    }
};

TEST_F(CreateTaskDialog, LaysOutItsControlsInTheGroup) {
    run_dialog([](Window& d) {
        EXPECT_EQ(d.caption(), "创建图片下载任务"_gbk);
        EXPECT_TRUE(d.is_modal());
        // The client area is the outer size less the frame allowance on each axis, so the width is
        // 414 minus the allowance width.
        EXPECT_EQ(d.client_area().width, 414 - platform::ui::frame_allowance_width);
        EXPECT_EQ(d.client_area().height, 253 - platform::ui::frame_allowance_height);
        // Group children are placed relative to the group box at 8, 80.
        const struct {
            std::string name;
            ControlKind kind;
            Rect bounds;
            const char* text;
        } controls[] = {
            {"图片框1"_gbk, ControlKind::picture_box, {0, 0, 408, 80}, ""},
            {"分组框1"_gbk, ControlKind::group_box, {8, 80, 392, 104}, ""},
            {"标签_网站地址"_gbk, ControlKind::label, {16, 18, 56, 16}, "网站地址："},
            {names::site_address_box(), ControlKind::edit_box, {80, 16, 216, 20}, ""},
            {names::view_source_button(), ControlKind::push_button, {312, 15, 63, 20}, "查看代码"},
            {"标签_任务名称"_gbk, ControlKind::label, {16, 48, 56, 16}, "任务名称："},
            {names::task_name_box(), ControlKind::edit_box, {80, 48, 216, 20}, ""},
            {"标签_必填"_gbk, ControlKind::label, {303, 49, 56, 16}, "*必填"},
            {"标签_提示"_gbk,
             ControlKind::label,
             {16, 72, 352, 24},
             "任务名可以为字母,汉字,数字，不能含有符号"},
            {"标签_软件"_gbk, ControlKind::label, {8, 202, 56, 14}, "Tarvo软件"},
            {names::create_button(), ControlKind::push_button, {232, 192, 80, 24}, "创建"},
            {names::cancel_button(), ControlKind::push_button, {320, 192, 80, 24}, "取消"},
        };
        // Names are GBK, so each failure message is labelled with the UTF-8 form to stay readable.
        for (const auto& c : controls) {
            const auto control = d.control(c.name);
            ASSERT_TRUE(control.valid()) << utf8(c.name);
            EXPECT_EQ(control.kind(), c.kind) << utf8(c.name);
            EXPECT_EQ(control.bounds(), c.bounds) << utf8(c.name);
            EXPECT_EQ(utf8(control.text()), c.text) << utf8(c.name);
        }
        // Closing ends the modal loop; without it run() above would never return.
        d.close();
    });
}

TEST_F(CreateTaskDialog, CreateChecksAddressAndNameAndStoresThemAsTyped) {
    const std::string refused_address = "请输入需要下载图片的地址！";
    const std::string refused_name = "任务名称不合规范，请重新输入！";
    const std::string created = "创建成功，请点击主界面的[ 开始下载 ]开始当前任务！";
    // Address and name are UTF-8 and converted to GBK before being typed. focus_on_name selects
    // which box must hold the focus after a refusal.
    struct Case {
        std::string address;  // UTF-8
        std::string name;     // UTF-8
        std::string message;
        bool focus_on_name;
    };
    // The second row shows the address is checked before the name. "..." and blank names pass,
    // while ".", "..", separators, tab and DEL are refused. The last row shows surrounding spaces
    // and an upper-case scheme are stored exactly as typed.
    const Case cases[] = {
        {"", "t", refused_address, false},
        {"", "", refused_address, false},
        {"h", "", refused_name, true},
        {"h", "a/b", refused_name, true},
        {"h", "a\\b", refused_name, true},
        {"h", ".", refused_name, true},
        {"h", "..", refused_name, true},
        {"h", "a\tb", refused_name, true},
        {"h", "a\x7f", refused_name, true},
        {"h", "...", created, false},
        {"h", "   ", created, false},
        // The second byte of 淺 is a backslash byte, not a backslash.
        {"h", "淺水", created, false},
        {" HTTPS://Site1/ x ", "风景 2013", created, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("address \"" + c.address + "\", name \"" + c.name + "\"");
        // Old values are preset so a refusal can be shown to leave the task untouched. The folder
        // is expected to stay unchanged in every case.
        task.set_start_address("old address");
        task.set_task_name("old name");
        task.set_task_folder("old folder");
        // The count taken before lets the check below demand exactly one message box per click of
        // "创建".
        const std::size_t before = boxes.count();
        bool focus_ok = false;
        const int code = run_dialog([&](Window& d) {
            d.edit_box(names::site_address_box()).set_text(test_support::gbk(c.address));
            d.edit_box(names::task_name_box()).set_text(test_support::gbk(c.name));
            platform::ui::simulate_click(d.push_button(names::create_button()));
            // A successful create closes the dialog by itself, so the body stops here. After a
            // refusal the dialog is still open, so focus is checked and then "取消" ends the loop.
            if (!d.is_open())
                return;
            const auto box =
                d.edit_box(c.focus_on_name ? names::task_name_box() : names::site_address_box());
            focus_ok = box.has_focus();
            platform::ui::simulate_click(d.push_button(names::cancel_button()));
        });
        ASSERT_EQ(boxes.count(), before + 1);
        // Every outcome, refusal or success, shows the same kind of box: no icon and only an OK
        // button.
        EXPECT_EQ(boxes.last(), (MessageRecord{test_support::gbk(c.message), "Pictrawl",
                                               MessageIcon::none, MessageButtons::ok}));
        EXPECT_EQ(task.task_folder(), "old folder");
        if (c.message == created) {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(task.start_address(), test_support::gbk(c.address));
            EXPECT_EQ(task.task_name(), test_support::gbk(c.name));
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(focus_ok) << "focus not on the refused box";
            EXPECT_EQ(task.start_address(), "old address");
            EXPECT_EQ(task.task_name(), "old name");
        }
    }
}

class PageSourceView : public CreateTaskDialog {
  protected:
    PageSourceView() {
        // The source file's name is built from the clock's time to the second. Freezing the clock
        // makes the name known, and two views within one second share one file.
        platform::set_clock_for_testing(
            [] { return platform::make_date_time(2013, 10, 21, 14, 5, 3); });
        const auto folder = platform::private_temp_folder();
        EXPECT_TRUE(folder.ok());
        source_file = platform::native_path(*folder + "2013年10月21日14时5分3秒.txt"_gbk);
        // Removing whatever is at the path, file or directory, keeps a leftover from an earlier
        // run from satisfying the checks; the destructor does the same.
        std::filesystem::remove_all(source_file);
    }
    ~PageSourceView() override { std::filesystem::remove_all(source_file); }

    // Types `address` (UTF-8) and clicks "查看代码"; returns the boxes shown.
    std::vector<MessageRecord> view_source(const std::string& address) {
        const std::size_t before = boxes.count();
        run_dialog([&](Window& d) {
            // The view runs entirely inside the click: the dialog is closed right after it, yet
            // the tests find the file already written.
            platform::ui::simulate_typing(d.edit_box(names::site_address_box()), address);
            platform::ui::simulate_click(d.push_button(names::view_source_button()));
            d.close();
        });
        const auto all = boxes.records();
        // Only the boxes added during this view are returned, sliced off from the index counted
        // before.
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::string source_file;  // UTF-8
};

TEST_F(PageSourceView, WritesTheTextUpToItsFirstZeroByteAndOpensIt) {
    // The explicit length 18 keeps the bytes after the zero: "<p>源码</p>" is 13 UTF-8 bytes, then
    // the zero, then 4 bytes of "tail". Only the 13 bytes before the zero may reach the file.
    server.route("/page.html", Reply::ok(std::string("<p>源码</p>\0tail", 18)));
    // Typed without a scheme: read with "http://" in front.
    EXPECT_TRUE(view_source(server.authority() + "/page.html").empty());
    EXPECT_EQ(read_whole_file(source_file), "<p>源码</p>");
    // The opener records each file it was asked to open; exactly one run is expected, with the
    // source file as its only argument.
    const auto runs = opener.wait_for_runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{source_file});
    EXPECT_EQ(server.requests().back().target, "/page.html");
    EXPECT_EQ(task.start_address(), "") << "the view changes nothing of the task";
    EXPECT_EQ(task.task_name(), "");

    // A second view in the same second replaces the file, also through a
    // link placed there: the link is replaced, its target untouched.
    const std::string victim = sandbox.file("victim");
    write_whole_file(victim, "keep");
    std::filesystem::remove(source_file);
    // With the clock frozen, the second view targets the same name, which is now a link to the
    // victim file.
    std::filesystem::create_symlink(victim, source_file);
    server.route("/page.html", Reply::ok("second"));
    EXPECT_TRUE(view_source(server.url("/page.html")).empty());
    EXPECT_FALSE(std::filesystem::is_symlink(source_file));
    EXPECT_EQ(read_whole_file(source_file), "second");
    EXPECT_EQ(read_whole_file(victim), "keep");
    // wait_for_runs counts every run so far, so 2 covers the first view and this one.
    EXPECT_EQ(opener.wait_for_runs(2).size(), 2u);
}

TEST_F(PageSourceView, NothingToShowGivesTheExclamationBoxAndNoFile) {
    server.route("/empty.html", Reply::ok(""));
    server.route("/zero.html", Reply::ok(std::string("\0abc", 4)));
    const MessageRecord nothing{"没有内容可以显示！...."_gbk, "Pictrawl", MessageIcon::exclamation,
                                MessageButtons::ok};
    const std::string cases[] = {server.url("/empty.html"), server.url("/zero.html"),
                                 // The scheme test is exact: these get a second "http://" and fail.
                                 "HTTP://" + server.authority() + "/empty.html",
                                 "https://" + server.authority() + "/x",
                                 // Nobody listens on port 1.
                                 "127.0.0.1:1/"};
    for (const std::string& address : cases) {
        EXPECT_EQ(view_source(address), std::vector<MessageRecord>{nothing}) << address;
        // Nothing to show must also mean no file is written.
        EXPECT_FALSE(std::filesystem::exists(source_file)) << address;
    }
    std::vector<std::string> targets;
    for (const auto& request : server.requests())
        targets.push_back(request.target);
    // Only the two well-formed requests appear, proving the other addresses failed without
    // contacting the server.
    EXPECT_EQ(targets, (std::vector<std::string>{"/empty.html", "/zero.html"}))
        << "the others never reach the site";
}

TEST_F(PageSourceView, AFailedWriteOpensNothing) {
    server.route("/page.html", Reply::ok("text"));
    // A directory at the file's path makes the write fail. The failure shows no box, and the
    // directory survives.
    std::filesystem::create_directories(source_file);  // cannot be replaced by a file
    EXPECT_TRUE(view_source(server.url("/page.html")).empty());
    EXPECT_TRUE(std::filesystem::is_directory(source_file));

    // A view one second later writes another file and opens it; the opener
    // runs in order, so by the time this run is seen a run for the failed
    // write would have been seen too.
    platform::set_clock_for_testing(
        [] { return platform::make_date_time(2013, 10, 21, 14, 5, 4); });
    // One second later the name changes, so this view writes a different file.
    const std::string later = platform::native_path(*platform::private_temp_folder() +
                                                    "2013年10月21日14时5分4秒.txt"_gbk);
    EXPECT_TRUE(view_source(server.url("/page.html")).empty());
    const auto runs = opener.wait_for_runs(1);
    // Runs are seen in order, so a single run naming only the later file shows the failed write
    // opened nothing.
    EXPECT_EQ(runs, std::vector<std::vector<std::string>>{{later}});
    // The destructor removes only source_file, so the later file is removed here.
    std::filesystem::remove(later);
}

// The read holds the dialog: the wait cursor shows meanwhile, and a page
// that never comes ends with the network time-outs.
TEST_F(PageSourceView, TheReadShowsTheWaitCursorAndEndsWithinTheTimeOuts) {
    server.route("/slow.html",
                 Reply::ok(std::string(60, 'x')).drip(10, std::chrono::milliseconds(20)));
    // The optional stays empty if the queued check never ran, so comparing with true catches both
    // "never ran" and "not busy".
    std::optional<bool> busy_while_reading;
    run_dialog([&](Window& d) {
        platform::ui::simulate_typing(d.edit_box(names::site_address_box()),
                                      server.url("/slow.html"));
        // Runs once the read lets events run, between two pieces of the page.
        platform::ui::post_to_window_thread(
            [&] { busy_while_reading = platform::ui::wait_cursor_shown(); });
        platform::ui::simulate_click(d.push_button(names::view_source_button()));
        d.close();
    });
    EXPECT_EQ(busy_while_reading, std::optional<bool>(true));
    // The wait cursor is gone once the read finishes.
    EXPECT_FALSE(platform::ui::wait_cursor_shown());
    EXPECT_EQ(read_whole_file(source_file), std::string(60, 'x'));

    // Only the low-speed limit ends the stall within ten minutes.
    write_settings({"low_speed_time_s=1", "transfer_time_limit_s=600"});
    server.route("/never.html", Reply::stall());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(view_source(server.url("/never.html")),
              (std::vector<MessageRecord>{{"没有内容可以显示！...."_gbk, "Pictrawl",
                                           MessageIcon::exclamation, MessageButtons::ok}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // The wait cursor is also removed when the read fails.
    EXPECT_FALSE(platform::ui::wait_cursor_shown());
}

}  // namespace
}  // namespace downloader
