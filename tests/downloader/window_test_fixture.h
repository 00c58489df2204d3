#pragma once
// Shared set-up of the main program's window tests: a sandbox program folder
// whose settings point the service at a loopback server (which also serves
// the test sites), a task and request object of the test's own, message
// boxes answered by a recorder, recorded helper programs (updater, shell
// opener) and the main window with an ending action that only records.
//
// The test thread is the window thread: waits dispatch its events.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "downloader/create_task_window.h"
#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "downloader/main_window.h"
#include "platform/date_time.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/message_recorder.h"
#include "platform/ui/skin.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace test_support {

// Generous: the sanitizer builds are slow.
inline constexpr std::chrono::seconds kWindowWait{30};

// Dispatches window events until `predicate` holds.
inline bool run_until(const std::function<bool()>& predicate) {
    return platform::ui::run_events_until(predicate, kWindowWait);
}

// Returns once every task posted to the window thread before it has run.
inline void drain_window_thread() {
    bool reached = false;
    platform::ui::post_to_window_thread([&reached] { reached = true; });
    EXPECT_TRUE(run_until([&reached] { return reached; }));
}

inline std::string utf8(std::string_view gbk) {
    return platform::gbk_to_utf8(gbk);
}
inline std::string gbk(std::string_view utf8_text) {
    return platform::utf8_to_gbk(utf8_text).value();
}

// A program file that records the arguments of each of its runs: every run
// leaves a file "<script>.run.*.done" holding its arguments, NUL-ended.
class RecordedProgram {
  public:
    explicit RecordedProgram(std::string path) : path_(std::move(path)) {
        write_whole_file(path_,
                         "#!/bin/sh\n"
                         "f=$(mktemp \"$0.run.XXXXXX\")\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\"\n"
                         "mv \"$f\" \"$f.done\"\n");
        ::chmod(path_.c_str(), 0755);
    }
    const std::string& path() const { return path_; }

    // The arguments of every finished run.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all;
        const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
        const std::string prefix = std::filesystem::path(path_).filename().string() + ".run.";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix) || !name.ends_with(".done"))
                continue;
            std::vector<std::string> args;
            std::string current;
            for (char c : read_whole_file(entry.path().string())) {
                if (c == '\0') {
                    args.push_back(current);
                    current.clear();
                } else {
                    current += c;
                }
            }
            all.push_back(args);
        }
        return all;
    }
    // Waits (dispatching events) until `count` runs have finished.
    std::vector<std::vector<std::string>> wait_for_runs(std::size_t count) const {
        run_until([&] { return runs().size() >= count; });
        return runs();
    }

  private:
    std::string path_;
};

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        server.route("/gengxin/version.txt", Reply::ok("1.0.1022", "text/plain"));
        write_settings({});
    }

    ~MainWindowTest() override {
        // No worker may outlive the window and task it uses; a worker may be
        // waiting for a box, which needs the window thread.
        EXPECT_TRUE(run_until([] { return platform::running_worker_count() == 0; }));
        drain_window_thread();
        main_window.reset();
        (void)platform::ui::attach_skin(nullptr, 0, "", 0, 0, 0);
        platform::set_clock_for_testing({});
    }

    // settings.ini: the service on the loopback server, the recorded shell
    // opener, then `extra` lines ("key=value", UTF-8).
    void write_settings(const std::vector<std::string>& extra) {
        std::string text = "[settings]\r\n";
        std::vector<std::string> lines = {"service_base_address=" + server.url("/"),
                                          "shell_opener=" + opener.path(),
                                          "version_check_timeout_ms=60000"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        for (const std::string& line : lines)
            text += platform::utf8_to_gbk_lossy(line) + "\r\n";
        write_whole_file(sandbox.file("settings.ini"), text);
        platform::reload_settings();
    }

    // Builds the main window; its start-up (skin, update check, show) runs
    // inside. The ending action only records the exit code.
    bool open_main_window(downloader::MainWindowOptions options = {}) {
        options.end_program = [this](int code) { end_codes.push_back(code); };
        main_window = std::make_unique<downloader::MainWindow>(task, http, std::move(options));
        return main_window->open();
    }

    platform::ui::Window& window() { return *main_window->window(); }
    platform::ui::ToolBar tool_bar() {
        return window().tool_bar(downloader::main_window_names::tool_bar());
    }
    platform::ui::ListView list_view() {
        return window().list_view(downloader::main_window_names::list_view());
    }
    platform::ui::StatusBar status_bar() {
        return window().status_bar(downloader::main_window_names::status_bar());
    }

    bool click(downloader::ToolbarButton button) {
        return platform::ui::simulate_tool_click(tool_bar(), downloader::toolbar_caption(button));
    }

    // "开始分析", "开始下载", "停止任务", "打开目录" as E (enabled) or D.
    std::string task_button_states() {
        using downloader::ToolbarButton;
        std::string states;
        for (ToolbarButton b : {ToolbarButton::start_analysis, ToolbarButton::start_download,
                                ToolbarButton::stop_task, ToolbarButton::open_folder}) {
            states += tool_bar().button_enabled(downloader::toolbar_caption(b)) ? 'E' : 'D';
        }
        return states;
    }

    // Clicks "新建任务"; inside the dialog types the address and the name
    // (UTF-8) and clicks "创建" (or "取消" when `cancel`).
    void new_task_through_dialog(const std::string& address, const std::string& name,
                                 bool cancel = false) {
        namespace names = downloader::create_task_names;
        bool reached = false;
        platform::ui::post_to_window_thread([&] {
            platform::ui::Window* dialog = downloader::CreateTaskWindow::open_dialog();
            if (dialog == nullptr)
                return;
            reached = true;
            states_in_dialog = task_button_states();
            platform::ui::simulate_typing(dialog->edit_box(names::site_address_box()), address);
            platform::ui::simulate_typing(dialog->edit_box(names::task_name_box()), name);
            platform::ui::simulate_click(
                dialog->push_button(cancel ? names::cancel_button() : names::create_button()));
        });
        EXPECT_TRUE(click(downloader::ToolbarButton::new_task));
        EXPECT_TRUE(reached) << "the create-task dialog did not open";
    }

    // The texts of every box shown so far (UTF-8).
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (const auto& record : boxes.records())
            texts.push_back(utf8(record.text));
        return texts;
    }

    // Waits until `count` boxes were shown and every worker has ended, then
    // lets the window thread take what the workers posted.
    bool wait_for_workers_and_boxes(std::size_t count) {
        const bool done = run_until(
            [&] { return boxes.count() >= count && platform::running_worker_count() == 0; });
        drain_window_thread();
        return done;
    }

    // Rows of the list view as "col0|col1|col2" (UTF-8).
    std::vector<std::string> rows() {
        std::vector<std::string> all;
        const platform::ui::ListView list = list_view();
        for (int r = 0; r < list.row_count(); ++r) {
            all.push_back(utf8(list.cell(r, 0)) + "|" + utf8(list.cell(r, 1)) + "|" +
                          utf8(list.cell(r, 2)));
        }
        return all;
    }

    Sandbox sandbox;
    FixtureServer server;
    RecordedProgram opener{sandbox.file("opener")};
    downloader::DownloadTask task;
    downloader::HttpRequest http;
    platform::ui::MessageRecorder boxes;
    std::vector<int> end_codes;
    std::string states_in_dialog;
    std::unique_ptr<downloader::MainWindow> main_window;
};

}  // namespace test_support
