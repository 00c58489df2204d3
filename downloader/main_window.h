#pragma once
// The main window of the program: toolbar of task commands, the list of
// picture files, and a status bar with the picture count and a clock. It is
// created hidden; its created handler attaches the built-in skin, runs the
// mandatory update check and only then shows the window.
//
// The analysis and download workers write into it through TaskView, from
// their own threads: every call is handed to the window thread, in call
// order. Rows and status texts gather and reach the window in batches, at
// most some 25 ms apart, so that a flood of rows costs the window thread
// little and it keeps repainting; button states are posted at once, after
// the rows and texts before them; a message box blocks the calling worker
// until the user has closed it. The MainWindow object must outlive every
// worker it was given to.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "downloader/task_view.h"
#include "platform/ui/window.h"

namespace downloader {

class DownloadTask;
class HttpRequest;

// Names of the main window's controls and timer (GBK).
namespace main_window_names {
std::string separator_line();
std::string tool_bar();
std::string list_view();
std::string status_bar();
std::string clock_timer();
}  // namespace main_window_names

// The toolbar caption of a button (GBK).
std::string toolbar_caption(ToolbarButton button);

// How the program ends (the update check, a confirmed close): exit routines
// run, then the process ends with the code. Tests hand in an action that
// records the request and returns.
using EndProgram = std::function<void(int exit_code)>;

struct MainWindowOptions {
    static constexpr std::chrono::milliseconds kClockPeriod{1000};

    EndProgram end_program;  // empty: platform::end_process
    std::chrono::milliseconds clock_period = kClockPeriod;
};

class MainWindow final : public TaskView {
  public:
    MainWindow(DownloadTask& task, HttpRequest& http, MainWindowOptions options = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds the window hidden and runs its created handler (skin, update
    // check, show). Window thread. False when the window cannot be built.
    bool open();

    // The toolkit window; null before open().
    platform::ui::Window* window() const { return window_.get(); }

    // --- TaskView (any thread) ---
    void append_row(std::string column0, std::string column1, std::string column2) override;
    void set_status_text(int part, std::string text) override;
    void set_button_enabled(ToolbarButton button, bool enabled) override;
    void show_message(std::string text) override;

    // --- event handlers (window thread) ---
    void handle_main_window_created(platform::ui::Window& window);
    // Asks for confirmation; Yes ends the program.
    bool confirm_main_window_close();
    void handle_toolbar_click(ToolbarButton button);
    void update_clock_display();

  private:
    struct Shared;
    platform::ui::WindowLayout build_layout();

    DownloadTask& task_;
    HttpRequest& http_;
    MainWindowOptions options_;
    // What posted work needs: the control handles and the coalesced status
    // texts. Shared with the posted tasks so that none refers to `this`.
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<platform::ui::Window> window_;
};

// Puts the skin data file SkinH_EL.dll into the program folder when it is
// missing and marks it hidden. An existing file is left exactly as it is.
// The file is data only: nothing loads or executes it.
void extract_skin_library();

// Attaches built-in skin n (1..33; any other n detaches) to the program's
// windows, after extract_skin_library. The outcome is not looked at.
// Window thread.
void attach_builtin_skin(int n);

// The mandatory update check. True when the latest version equals the
// built-in one byte for byte. Otherwise asks whether to update (on No it
// shows a notice), starts the updater by its absolute path without
// waiting (a missing updater is ignored), calls `end_program(0)` and
// returns false (reached only when `end_program` returns). Window thread.
bool check_for_update(const EndProgram& end_program);

// The open command of "离线下载": the offline-download window, modal over
// `owner`, on the program-wide gateway values.
void open_offline_download_window(const platform::ui::Window* owner);

// The program's entry: creates the global objects, registers their release
// as the exit routine, loads the main window as the start window and runs
// the message loop; ends the process with code 0 (1 when the window
// toolkit cannot start at all). Never returns.
[[noreturn]] void run_main_program();

}  // namespace downloader
