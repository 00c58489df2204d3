#pragma once
// What the analysis and download workers may do to the main window. The
// workers call these from their own threads; the main window implements them
// by marshalling each call to the window thread (tests use a recorder).
// Texts are GBK.

#include <string>

namespace downloader {

// The toolbar buttons, left to right.
enum class ToolbarButton {
    new_task,          // "新建任务"
    start_analysis,    // "开始分析"
    start_download,    // "开始下载"
    stop_task,         // "停止任务"
    offline_download,  // "离线下载"
    open_folder,       // "打开目录"
    help,              // "使用帮助"
};

class TaskView {
  public:
    virtual ~TaskView() = default;

    // Appends one whole row of the list view (columns 0, 1, 2) at the end and
    // scrolls it into view; rows that come together may be shown together.
    // Rows of two workers never mix.
    virtual void append_row(std::string column0, std::string column1, std::string column2) = 0;
    // Sets the text of a status-bar part (counted from 0). Updates may be
    // coalesced: only the last text written needs to be shown.
    virtual void set_status_text(int part, std::string text) = 0;
    virtual void set_button_enabled(ToolbarButton button, bool enabled) = 0;
    // Shows a plain message box (OK button) and returns once the user has
    // closed it; the calling worker waits meanwhile.
    virtual void show_message(std::string text) = 0;
};

}  // namespace downloader
