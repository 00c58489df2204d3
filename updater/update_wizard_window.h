#pragma once
// The updater's windows and what its buttons do.
//
// The host window "在线更新" only opens the wizard "Pictrawl 在线更新" as a
// modal dialog from its created handler. The wizard tests the network when
// it opens and on "重新测试网络"; "下一步" runs the first step (fetch, check
// and compare the update list) and then the second (download, unpack and
// check every listed file, install them all or none, install the new list);
// "取消" (later showing "确定") starts Pictrawl by its absolute path and ends
// the updater with code 0.
//
// Everything runs on the window thread. The steps (UpdateFlow) run inside
// the click handler of "下一步", but they let the window's events run every
// 50 ms (and never 100 ms apart) while each block is awaited, between blocks
// and between pieces unpacked, so the bars repaint and "取消" answers
// throughout. While a
// step runs, the close box is refused (the step still uses the window's
// controls); "取消" aborts the request in progress and ends the program at
// once, which an install interrupted that way survives (its journal is
// recovered at the next start).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window.h"
#include "updater/install_transaction.h"
#include "updater/update_flow.h"
#include "updater/update_view.h"

namespace platform::ui {
class WaitCursor;
}

namespace updater {

class CrystalProgressBar;
class ResumableDownloader;

// Names of the wizard's controls (GBK).
namespace wizard_names {
std::string next_button();     // 图形按钮_下一步
std::string cancel_button();   // 图形按钮_取消
std::string retest_button();   // 图形按钮_重新测试网络
std::string function_label();  // 标签_功能说明
std::string network_label();   // 标签_网络状态
std::string guidance_label();  // 标签_指导操作
std::string list_panel();      // 图片框_更新列表
std::string error_panel();     // 图片框_出错提示
std::string error_edit();      // 编辑框_出错提示
std::string file_column();     // 列表框_更新文件
std::string size_column();     // 列表框_文件大小
std::string status_column();   // 列表框_状态
std::string overall_canvas();  // 画板_水晶进度条_1
std::string file_canvas();     // 画板_水晶进度条_2
}  // namespace wizard_names

// The updater's program-wide objects: created at start, released by the
// exit routine, used by the wizard on the window thread.
struct UpdaterObjects {
    UpdaterObjects();
    ~UpdaterObjects();
    std::string update_base_address;
    std::unique_ptr<CrystalProgressBar> overall_progress_bar;
    std::unique_ptr<CrystalProgressBar> file_progress_bar;
    std::unique_ptr<ResumableDownloader> update_downloader;
};

enum class WizardState : int {
    tested = 0,        // network tested, nothing fetched yet
    list_checked = 1,  // the first step ran (up to date, or stopped on a failure)
    files_listed = 2,  // files to update are shown; the next step installs
};

struct WizardOptions {
    // How the updater ends after starting Pictrawl; empty: platform::end_process.
    // Tests record the call and return.
    std::function<void(int exit_code)> end_program;
    // Handed to the install (tests inject failures).
    InstallProbe install_probe;
};

class UpdateWizardWindow : private UpdateView {
  public:
    explicit UpdateWizardWindow(UpdaterObjects& objects, WizardOptions options = {});
    ~UpdateWizardWindow() override;
    UpdateWizardWindow(const UpdateWizardWindow&) = delete;
    UpdateWizardWindow& operator=(const UpdateWizardWindow&) = delete;

    // set_update_base_and_show_wizard: stores the update folder's address and
    // runs the wizard modally; returns when it has closed.
    void run(std::string base_address);

    // The wizard while it is open (its handlers' window); null otherwise.
    platform::ui::Window* window() const { return window_; }
    WizardState state() const { return state_; }
    std::int32_t bytes_done() const;
    std::int32_t bytes_total() const;
    // Network tests that have ended (for tests: the first one starts once
    // the wizard shows).
    int network_tests_done() const { return network_tests_done_; }

    // --- handlers (window thread) ---
    void init_wizard_window(platform::ui::Window& window);
    void test_internet_connection();
    bool is_internet_reachable() override;
    void retest_internet_connection();
    void advance_update_wizard();
    void finish_and_start_main_program();

  private:
    platform::ui::WindowLayout build_layout();
    void first_step();
    void second_step();
    // What the wizard shows once the first step has ended.
    void show_compared(const StepResult& result);
    void show_installed();
    void show_error(const std::string& text);
    void show_confirm_pictures();
    void attach_bar(CrystalProgressBar& bar, const std::string& canvas);
    // Shows what the step asked for since the window's events last ran.
    void show_pending();

    // --- UpdateView: what the flow does to the window ---
    void let_events_run() override;
    void show_wait_cursor(bool shown) override;
    void show_download_progress(int percent) override;
    void show_overall_progress(int percent) override;
    void list_file(const std::string& name, const std::string& size_text) override;
    void select_file(int row) override;
    void mark_file_done() override;
    void show_installing() override;

    UpdaterObjects& objects_;
    WizardOptions options_;
    std::unique_ptr<UpdateFlow> flow_;
    // Tasks posted to the window thread run only while this object lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::ui::Window* window_ = nullptr;
    WizardState state_ = WizardState::tested;
    bool testing_ = false;  // a network test runs
    int network_tests_done_ = 0;
    std::chrono::steady_clock::time_point last_events_;  // when events last ran in a step
    // What the step asked to show since the window's events last ran.
    struct PendingView {
        int download_percent = -1;  // -1: nothing new
        int overall_percent = -1;
        int selected_row = -1;
        int files_done = 0;  // rows of "完成" to insert
    };
    PendingView pending_;
    bool busy_ = false;  // a step runs
    std::unique_ptr<platform::ui::WaitCursor> wait_cursor_;
};

// The host window's table; its created handler runs `open_wizard`.
platform::ui::WindowLayout updater_host_layout(std::function<void()> open_wizard);

// The program's entry: creates the objects, registers their release as the
// exit routine, opens the host window and runs the message loop; ends the
// process with 0 (1 when the window toolkit cannot start). Never returns.
[[noreturn]] void run_updater();

}  // namespace updater
