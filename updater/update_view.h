#pragma once
// What the update flow may do to the wizard window while a step runs. The
// flow calls these on the window thread, from inside the wizard's click
// handler that runs the step; the wizard implements them with its controls
// (tests use a recorder). Texts are GBK.

#include <string>

namespace updater {

class UpdateView {
  public:
    virtual ~UpdateView() = default;

    // Lets the window's pending events run (repaints, a click on "取消"). The
    // flow calls it at least every 25 ms while it waits for the service, and
    // between the pieces of other long work; the window may skip calls that
    // come close after the last one it honoured. A handler run here may call
    // UpdateFlow::cancel().
    virtual void let_events_run() = 0;
    // The wait cursor while the installed files are scanned.
    virtual void show_wait_cursor(bool shown) = 0;
    // Percent done of the download in progress: the list archive's in the
    // first step, the current file's in the second.
    virtual void show_download_progress(int percent) = 0;
    // Percent of the listed bytes downloaded and checked (second step).
    virtual void show_overall_progress(int percent) = 0;

    // First step: one changed file, with its "文件尺寸" text, in list order.
    virtual void list_file(const std::string& name, const std::string& size_text) = 0;
    // Second step: the file of row `row` (from 0) is fetched now.
    virtual void select_file(int row) = 0;
    // Second step: the file in progress is downloaded and checked.
    virtual void mark_file_done() = 0;
    // Second step: every file is checked; the install starts.
    virtual void show_installing() = 0;

    // The network test; it tells which text a failed download shows.
    virtual bool is_internet_reachable() = 0;
};

}  // namespace updater
