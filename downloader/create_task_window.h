#pragma once
// The modal dialog that names a new task: the start address of the site and
// a task name. "创建" stores both in the task exactly as typed; "取消"
// closes without a change; "查看代码" fetches the typed address and opens
// the page's source text with the desktop's handler of text files.
//
// Everything here runs on the window thread. The source view fetches on the
// window thread under the wait cursor, letting events run between the
// pieces of the page, until the page is in or the network time-outs end the
// read; the dialog object and its window stay alive until it has returned.

#include <string>
#include <string_view>

#include "platform/ui/window.h"

namespace downloader {

class DownloadTask;

// Names of the dialog's controls (GBK).
namespace create_task_names {
std::string site_address_box();
std::string task_name_box();
std::string view_source_button();
std::string create_button();
std::string cancel_button();
}  // namespace create_task_names

// A task name the task folder can be made of: not empty, not "." or "..",
// without "/", "\" (as a character, not a byte inside a double-byte
// character) or a control byte. Blanks are allowed.
bool is_acceptable_task_name(std::string_view name);

class CreateTaskWindow {
  public:
    explicit CreateTaskWindow(DownloadTask& task);
    CreateTaskWindow(const CreateTaskWindow&) = delete;
    CreateTaskWindow& operator=(const CreateTaskWindow&) = delete;

    // Shows the dialog modally over `owner` until it is closed; returns 1
    // when a task was created, 0 otherwise.
    int run(const platform::ui::Window* owner);

    // The dialog while one is open (the innermost), else null. Window
    // thread; lets code that runs inside the modal loop reach it.
    static platform::ui::Window* open_dialog();

    // --- click handlers ---
    void create_download_task(platform::ui::Window& dialog);
    void cancel_create_task(platform::ui::Window& dialog);
    void view_page_source(platform::ui::Window& dialog);

  private:
    platform::ui::WindowLayout build_layout();

    DownloadTask& task_;
    bool fetching_ = false;  // a source view is fetching (events still run)
};

}  // namespace downloader
