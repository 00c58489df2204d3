#include "downloader/main_window.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "downloader/create_task_window.h"
#include "downloader/download_task.h"
#include "downloader/picture_download.h"
#include "downloader/program_globals.h"
#include "downloader/site_analysis.h"
#include "downloader/update_check.h"
#include "offline/gateway_globals.h"
#include "offline/offline_download_window.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/skin.h"
#include "platform/ui/thread_timer.h"
#include "platform/ui/window_thread.h"
#include "resources/resources.h"

namespace downloader {

using namespace platform::literals;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::ToolButton;
using platform::ui::Window;
using platform::ui::WindowLayout;

namespace main_window_names {
std::string separator_line() {
    return "标签_分隔线"_gbk;
}
std::string tool_bar() {
    return "工具条1"_gbk;
}
std::string list_view() {
    return "超级列表框1"_gbk;
}
std::string status_bar() {
    return "状态条1"_gbk;
}
std::string clock_timer() {
    return "时钟1"_gbk;
}
}  // namespace main_window_names

namespace {

struct ButtonLayout {
    ToolbarButton button;
    const std::string& caption;
    int picture;
    bool enabled;
};

// Left to right, with the picture of the strip and the state at start.
const ButtonLayout kButtons[] = {
    {ToolbarButton::new_task, "新建任务"_gbk, 3, true},
    {ToolbarButton::start_analysis, "开始分析"_gbk, 15, true},
    {ToolbarButton::start_download, "开始下载"_gbk, 1, false},
    {ToolbarButton::stop_task, "停止任务"_gbk, 8, false},
    {ToolbarButton::offline_download, "离线下载"_gbk, 9, true},
    {ToolbarButton::open_folder, "打开目录"_gbk, 5, false},
    {ToolbarButton::help, "使用帮助"_gbk, 14, true},
};
constexpr int kStripCount = 17;

}  // namespace

std::string toolbar_caption(ToolbarButton button) {
    for (const ButtonLayout& entry : kButtons) {
        if (entry.button == button)
            return entry.caption;
    }
    return {};
}

// Handles of the controls, and the rows and status texts waiting for the
// window thread. Posted tasks and timers hold this, never the MainWindow.
//
// Rows and status texts gather here and go to the window in one step (a
// flush): the list grows, scrolls and repaints once for all the rows that
// came since the last one, so a worker that finds rows faster than they can
// be drawn never keeps the window thread from repainting. A flush follows
// the first waiting row or text at once when the last one lies
// kFlushInterval back, else when that time is up. Buttons and message boxes
// are not delayed: the waiting rows and texts are flushed before them, so
// the window takes everything in call order.
struct MainWindow::Shared {
    static constexpr std::chrono::milliseconds kFlushInterval{25};
    using Clock = std::chrono::steady_clock;

    platform::ui::ToolBar tool_bar;
    platform::ui::ListView list_view;
    platform::ui::StatusBar status_bar;

    std::mutex mutex;
    std::vector<std::vector<std::string>> pending_rows;  // in call order
    std::map<int, std::string> pending_status;           // part -> latest text
    bool flush_planned = false;                          // a flush is posted, or its timer runs
    Clock::time_point last_flush{};

    // Any thread: `change` adds to what waits; a flush is planned unless
    // one is already.
    template <class Change>
    static void gather(const std::shared_ptr<Shared>& self, Change change) {
        Clock::duration wait{};
        {
            std::lock_guard lock(self->mutex);
            change(*self);
            if (self->flush_planned)
                return;
            self->flush_planned = true;
            wait = self->last_flush + kFlushInterval - Clock::now();
        }
        auto flush = [self] { self->flush(); };
        if (wait <= Clock::duration::zero())
            platform::ui::post_to_window_thread(flush);
        else
            platform::ui::run_after(std::chrono::ceil<std::chrono::milliseconds>(wait), flush);
    }

    // Any thread, before posting anything else: what waits goes first.
    static void flush_before_post(const std::shared_ptr<Shared>& self) {
        std::lock_guard lock(self->mutex);
        if (!self->pending_rows.empty() || !self->pending_status.empty())
            platform::ui::post_to_window_thread([self] { self->flush(); });
    }

    // Window thread.
    void flush() {
        std::vector<std::vector<std::string>> rows;
        std::map<int, std::string> texts;
        {
            std::lock_guard lock(mutex);
            rows.swap(pending_rows);
            texts.swap(pending_status);
            flush_planned = false;
            last_flush = Clock::now();
        }
        if (!rows.empty()) {
            list_view.append_rows(std::move(rows));
            list_view.ensure_visible(list_view.row_count() - 1);
        }
        for (const auto& [number, latest] : texts)
            status_bar.set_part_text(number, latest);
    }
};

MainWindow::MainWindow(DownloadTask& task, HttpRequest& http, MainWindowOptions options)
    : task_(task), http_(http), options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    if (!options_.end_program)
        options_.end_program = [](int code) { platform::end_process(code); };
}

MainWindow::~MainWindow() = default;

WindowLayout MainWindow::build_layout() {
    namespace names = main_window_names;
    WindowLayout layout;
    layout.caption = "Pictrawl";
    layout.width = 703;
    layout.height = 424;
    layout.visible = false;

    ControlLayout line;
    line.kind = ControlKind::label;
    line.name = names::separator_line();
    line.x = 0;
    line.y = 26;
    line.width = 696;
    line.height = 1;
    layout.controls.push_back(line);

    ControlLayout bar;
    bar.kind = ControlKind::tool_bar;
    bar.name = names::tool_bar();
    bar.x = 0;
    bar.y = 27;
    bar.width = 696;
    bar.height = 27;
    if (auto strip = platform::ui::Picture::decode(resources::get("pictures/toolbar_strip.jpg"))) {
        bar.picture_strip = *strip;
        bar.strip_count = kStripCount;
    }
    for (const ButtonLayout& entry : kButtons) {
        if (!bar.tools.empty())
            bar.tools.push_back(ToolButton{{}, -1, true, true});
        bar.tools.push_back(
            ToolButton{entry.caption, bar.strip_count ? entry.picture : -1, entry.enabled, false});
    }
    layout.controls.push_back(bar);

    ControlLayout list;
    list.kind = ControlKind::list_view;
    list.name = names::list_view();
    list.x = 0;
    list.y = 49;
    list.width = 695;
    list.height = 328;
    list.columns = {{"文件类型"_gbk, 110}, {"远程文件地址"_gbk, 400}, {"下载进度"_gbk, 150}};
    layout.controls.push_back(list);

    ControlLayout status;
    status.kind = ControlKind::status_bar;
    status.name = names::status_bar();
    status.part_widths = {350, 150, 200};
    layout.controls.push_back(status);

    layout.timers.push_back(
        {names::clock_timer(), options_.clock_period, [this](Window&) { update_clock_display(); }});
    layout.on_created = [this](Window& window) { handle_main_window_created(window); };
    layout.on_close_request = [this](Window&) { return confirm_main_window_close(); };
    layout.on_tool_click = [this](Window&, const std::string& caption) {
        for (const ButtonLayout& entry : kButtons) {
            if (entry.caption == caption) {
                handle_toolbar_click(entry.button);
                return;
            }
        }
    };
    return layout;
}

bool MainWindow::open() {
    window_ = Window::open(build_layout());
    return window_ != nullptr;
}

// --- start-up ----------------------------------------------------------------

void MainWindow::handle_main_window_created(Window& window) {
    namespace names = main_window_names;
    shared_->tool_bar = window.tool_bar(names::tool_bar());
    shared_->list_view = window.list_view(names::list_view());
    shared_->status_bar = window.status_bar(names::status_bar());
    shared_->status_bar.set_part_text(2, "  现行时间"_gbk);

    attach_builtin_skin(platform::settings().skin_number);
    if (!check_for_update(options_.end_program))
        return;  // the program is ending; the window is never shown
    window.show();
}

void extract_skin_library() {
    const std::string path = platform::program_folder() + "\\SkinH_EL.dll";
    if (platform::file_exists(path))
        return;
    const auto bytes = platform::ui::skin_library_bytes();
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Neither outcome is looked at: nothing depends on the file.
    (void)platform::write_file(path, content);
    (void)platform::set_hidden(path, true);
}

void attach_builtin_skin(int n) {
    extract_skin_library();
    const auto data = platform::ui::builtin_skin(n);
    (void)platform::ui::attach_skin(data.empty() ? nullptr : data.data(), data.size(), "", 0, 0, 0);
}

bool check_for_update(const EndProgram& end_program) {
    const auto& settings = platform::settings();
    const std::string latest = query_latest_version();
    if (!is_update_due(latest, settings.version_text))
        return true;
    if (!platform::ui::ask_question("发现最新版本，当前版本需要升级！是否现在升级？"_gbk,
                                    "询问"_gbk)) {
        platform::ui::show_message("请升级至最新版本使用！"_gbk);
    }
    // Started by its absolute path, no shell, no arguments; a missing
    // updater is not reported.
    (void)platform::start_program(platform::program_folder() + "/" + settings.updater_program_name);
    end_program(0);
    return false;
}

// --- clock and close ---------------------------------------------------------

void MainWindow::update_clock_display() {
    shared_->status_bar.set_part_text(2, "  " + platform::date_text(platform::local_now()));
}

bool MainWindow::confirm_main_window_close() {
    if (!platform::ui::ask_question("请确认已经结束了下载任务，需要关闭软件？"_gbk, "询问"_gbk))
        return false;
    // The exit routine stops the workers (bounded) before it releases what
    // they use.
    options_.end_program(0);
    return true;
}

// --- toolbar -----------------------------------------------------------------

void MainWindow::handle_toolbar_click(ToolbarButton button) {
    const platform::ui::ToolBar& bar = shared_->tool_bar;
    auto set = [&bar](ToolbarButton b, bool enabled) {
        bar.set_button_enabled(toolbar_caption(b), enabled);
    };
    switch (button) {
        case ToolbarButton::new_task: {
            set(ToolbarButton::stop_task, false);
            set(ToolbarButton::start_download, false);
            set(ToolbarButton::start_analysis, true);
            CreateTaskWindow dialog(task_);
            dialog.run(window_.get());
            break;
        }
        case ToolbarButton::start_analysis:
            if (task_.task_name().empty()) {
                platform::ui::show_message("请点击 [新建任务] 创建新下载！"_gbk);
                break;
            }
            [[fallthrough]];
        case ToolbarButton::start_download: {
            const ToolbarButton changed[] = {ToolbarButton::start_download,
                                             ToolbarButton::start_analysis,
                                             ToolbarButton::stop_task};
            bool before[std::size(changed)];
            for (std::size_t i = 0; i < std::size(changed); ++i)
                before[i] = bar.button_enabled(toolbar_caption(changed[i]));
            set(ToolbarButton::start_download, false);
            set(ToolbarButton::start_analysis, false);
            set(ToolbarButton::stop_task, true);
            const bool analysis = button == ToolbarButton::start_analysis;
            if (analysis ? start_analysis_thread(task_, http_, *this)
                         : start_download_thread(task_, http_, *this))
                break;
            // Without a worker nothing runs: the buttons go back as they were.
            platform::log_line("no thread for the %s", analysis ? "analysis" : "download");
            for (std::size_t i = 0; i < std::size(changed); ++i)
                set(changed[i], before[i]);
            break;
        }
        case ToolbarButton::stop_task:
            set(ToolbarButton::start_download, false);
            set(ToolbarButton::stop_task, false);
            set(ToolbarButton::start_analysis, true);
            task_.request_stop();
            break;
        case ToolbarButton::offline_download:
            open_offline_download_window(window_.get());
            break;
        case ToolbarButton::open_folder:
            // Nothing is reported when the folder cannot be opened.
            (void)platform::open_path_in_shell(task_.task_folder());
            break;
        case ToolbarButton::help:
            (void)platform::open_address_in_browser(platform::settings().service_base_address +
                                                    "yhfk/");
            break;
    }
}

void open_offline_download_window(const Window* owner) {
    offline::OfflineDownloadWindow window(offline::gateway_state());
    window.run(owner);
}

// --- TaskView ----------------------------------------------------------------

void MainWindow::append_row(std::string column0, std::string column1, std::string column2) {
    Shared::gather(shared_, [&](Shared& shared) {
        shared.pending_rows.push_back({std::move(column0), std::move(column1), std::move(column2)});
    });
}

void MainWindow::set_status_text(int part, std::string text) {
    Shared::gather(shared_, [&](Shared& shared) { shared.pending_status[part] = std::move(text); });
}

void MainWindow::set_button_enabled(ToolbarButton button, bool enabled) {
    Shared::flush_before_post(shared_);
    platform::ui::post_to_window_thread([bar = shared_->tool_bar, caption = toolbar_caption(button),
                                         enabled] { bar.set_button_enabled(caption, enabled); });
}

void MainWindow::show_message(std::string text) {
    // Shown after the rows and texts handed over before it; returns once
    // the user has closed the box.
    Shared::flush_before_post(shared_);
    platform::ui::show_message(text);
}

// --- entry -------------------------------------------------------------------

void run_main_program() {
    create_global_objects();
    platform::register_exit_routine(destroy_global_objects);
    platform::ui::set_program_caption("Pictrawl");

    // Lives until the process ends: workers may use it to the last moment.
    static MainWindow* main_window = nullptr;
    const int rc = platform::ui::run_application([] {
        main_window = new MainWindow(download_task(), http_request());
        return main_window->open();
    });
    if (rc != 0) {
        platform::log_line("the main window cannot be shown (no display?)");
        platform::end_process(1);
    }
    platform::end_process(0);
}

}  // namespace downloader
