#pragma once
// UpdateFlow: what the wizard's "下一步" does, free of windows.
//
// The first step (check_for_update) fetches the update list archive into
// the working folder (deleted and made again first), unpacks it and checks
// its signature, builds the installed list when it is missing, compares the
// versions and lists the files whose dates differ, then ends the programs
// named by the setting terminated_program_names. The second step
// (download_and_install) downloads each listed file's archive, unpacks it
// and checks its size and digest, and installs every file and the new list,
// or none (install_transaction.h).
//
// Threads: the wizard's click handler calls a step on the window thread and
// the step returns when it has ended. Meanwhile the flow reports through the
// UpdateView and lets the window's events run there, while it waits for the
// service at least every 25 ms; a handler run then may call cancel(), which
// aborts the request in progress and makes the step return `cancelled`.
//
// Each step ends with an outcome; a failed step names its failure, and the
// text the wizard shows for it (failure_text) stands beside it here. After
// a failure the working folder stays until the next check.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "updater/install_transaction.h"
#include "updater/update_pass.h"
#include "updater/update_view.h"

namespace updater {

class ResumableDownloader;

enum class StepOutcome {
    up_to_date,    // first step: the versions are equal; the working folder is gone
    files_listed,  // first step: the versions differ; files() holds what changed
    installed,     // second step: every file and the new list are installed
    failed,        // failure() tells what; nothing of this pass is installed
    cancelled,     // cancel() ended the step
};

enum class PassFailure {
    none,
    list_unavailable,  // a download failed, or an archive cannot be unpacked
    list_check,        // the list's signature, version or entries fail their check
    file_check,        // a file fails its size or digest check
    replace,           // a file cannot be installed (or its place is refused)
};

// The text of a failure in the wizard's error panel (GBK). `name` is the
// file concerned; `internet_reachable` picks the text of list_unavailable.
std::string failure_text(PassFailure failure, std::string_view name, bool internet_reachable);

struct StepResult {
    StepOutcome outcome = StepOutcome::failed;
    PassFailure failure = PassFailure::none;
    std::string name;  // the file concerned (GBK): file_check, replace
    std::string text;  // failure_text, for a failed step
};

struct FlowOptions {
    // Handed to the install (tests inject failures).
    InstallProbe install_probe;
};

class UpdateFlow {
  public:
    // The view and the downloader outlive the flow's steps; the downloader
    // is the updater's one instance, initialised by the first download.
    UpdateFlow(UpdateView& view, ResumableDownloader& downloader, FlowOptions options = {});
    ~UpdateFlow();
    UpdateFlow(const UpdateFlow&) = delete;
    UpdateFlow& operator=(const UpdateFlow&) = delete;

    // The first step against the update folder at `update_base_address`
    // (an http:// address ending in "/"): up_to_date, files_listed, failed
    // or cancelled.
    StepResult check_for_update(const std::string& update_base_address);
    // The second step, after files_listed: installed, failed or cancelled.
    StepResult download_and_install();
    // Ends the running step at its next chance: the request in progress is
    // aborted at once. Does nothing outside a step.
    void cancel();

    bool running() const { return running_; }
    const std::string& installed_version() const { return installed_version_; }
    const std::string& server_version() const { return server_version_; }
    // The listed files of the first step, in list order.
    const std::vector<ListedFile>& files() const { return files_; }
    // update_bytes_done / update_bytes_total: 32-bit sums of the listed
    // sizes (they wrap), never reset within a run.
    std::int32_t bytes_done() const { return bytes_done_; }
    std::int32_t bytes_total() const { return bytes_total_; }

  private:
    class StepScope;
    // The download of one archive, of at most `bound` bytes; true when it
    // arrived whole. An archive past its bound is removed.
    bool download_to_file(const std::string& address, const std::string& local_path,
                          std::uint64_t bound);
    StepResult fail(PassFailure failure, std::string name = {});
    StepResult cancelled() const;
    StepResult compare_update_list();
    StepResult replace_program_files();

    UpdateView& view_;
    ResumableDownloader& downloader_;
    FlowOptions options_;
    // The downloader's routines reach this flow only while it lives.
    std::shared_ptr<UpdateFlow*> self_;
    bool running_ = false;
    bool cancelled_ = false;
    std::string base_address_;
    std::string installed_version_;
    std::string server_version_;
    // The server list as its signature was checked: read and installed from
    // here, never from its file again.
    std::string verified_list_;
    std::vector<ListedFile> files_;
    std::vector<UnpackedFile> unpacked_;
    std::int32_t bytes_done_ = 0;
    std::int32_t bytes_total_ = 0;
};

}  // namespace updater
