#include "updater/update_flow.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "updater/listed_file_rules.h"
#include "updater/program_termination.h"
#include "updater/resumable_downloader.h"
#include "updater/update_integrity.h"
#include "updater/update_list.h"
#include "updater/zip_extraction.h"

namespace updater {
namespace {

using namespace platform::literals;

// Block size of the archive downloads, in KB.
constexpr std::uint8_t kBlockKilobytes = 20;

// A file of the archive folder update.work\temp.
std::string archive_folder_path(std::string_view file) {
    return temp_folder_path() + "\\" + std::string(file);
}

std::int32_t add_wrapping(std::int32_t sum, std::int64_t size) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                     static_cast<std::uint32_t>(size));
}

}  // namespace

std::string failure_text(PassFailure failure, std::string_view name, bool internet_reachable) {
    switch (failure) {
        case PassFailure::none:
            return {};
        case PassFailure::list_unavailable:
            return internet_reachable
                       ? "    获取升级列表文件失败，可能服务器正在维护中，请稍后再试！"_gbk
                       : "    网络中断，请检查您的网络是否工作正常！"_gbk;
        case PassFailure::list_check:
            return "    更新列表校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;
        case PassFailure::file_check:
            return "    文件 '"_gbk + std::string(name) +
                   "' 校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;
        case PassFailure::replace:
            return "    替换文件 '"_gbk + std::string(name) +
                   "' 时出错，可能文件正在使用中，请检查！"_gbk;
    }
    return {};
}

// Marks a step as running for its whole length.
class UpdateFlow::StepScope {
  public:
    explicit StepScope(UpdateFlow& flow) : flow_(flow) {
        flow_.running_ = true;
        flow_.cancelled_ = false;
    }
    ~StepScope() { flow_.running_ = false; }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

  private:
    UpdateFlow& flow_;
};

UpdateFlow::UpdateFlow(UpdateView& view, ResumableDownloader& downloader, FlowOptions options)
    : view_(view),
      downloader_(downloader),
      options_(std::move(options)),
      self_(std::make_shared<UpdateFlow*>(this)) {}

UpdateFlow::~UpdateFlow() = default;

void UpdateFlow::cancel() {
    if (!running_)
        return;
    cancelled_ = true;
    downloader_.abort();
}

StepResult UpdateFlow::fail(PassFailure failure, std::string name) {
    StepResult result;
    result.outcome = StepOutcome::failed;
    result.failure = failure;
    result.text = failure_text(
        failure, name, failure == PassFailure::list_unavailable && view_.is_internet_reachable());
    result.name = std::move(name);
    return result;
}

StepResult UpdateFlow::cancelled() const {
    return {StepOutcome::cancelled, PassFailure::none, {}, {}};
}

// --- first step --------------------------------------------------------------

StepResult UpdateFlow::check_for_update(const std::string& update_base_address) {
    const StepScope scope(*this);
    base_address_ = update_base_address;
    // fetch_update_list. An install that a crash interrupted is finished or
    // undone before its journal in the working folder could go.
    if (!recover_interrupted_install(working_folder_path()))
        return fail(PassFailure::replace, std::string(kUpdateListName));
    (void)platform::delete_tree(working_folder_path());
    if (!platform::make_directories(temp_folder_path()).ok())
        return fail(PassFailure::list_unavailable);
    const auto& settings = platform::settings();
    // The list and its signature, zipped.
    const std::uint64_t list_bound =
        zip_size_bound(settings.update_list_size_cap) + zip_size_bound(kSignatureSize);
    if (!download_to_file(base_address_ + "up.dat.zip", archive_folder_path("up.dat.zip"),
                          list_bound)) {
        return cancelled_ ? cancelled() : fail(PassFailure::list_unavailable);
    }

    const PassProblem problem = unpack_server_list(
        archive_folder_path("up.dat.zip"), working_folder_path(), settings.update_signing_public_key,
        settings.update_list_size_cap, verified_list_, [this] { view_.let_events_run(); });
    if (cancelled_)
        return cancelled();
    switch (problem) {
        case PassProblem::none:
            break;
        case PassProblem::unpack:
            return fail(PassFailure::list_unavailable);
        case PassProblem::check:
            return fail(PassFailure::list_check);
    }
    return compare_update_list();
}

StepResult UpdateFlow::compare_update_list() {
    view_.show_wait_cursor(true);
    ensure_installed_list();
    view_.show_wait_cursor(false);
    if (cancelled_)
        return cancelled();
    // Each list is parsed once; every value is then read from that copy. The
    // server list is read from the bytes whose signature was checked, not
    // from its file, which could have changed since.
    const auto server = platform::parse_profile(verified_list_);
    const auto installed = platform::load_profile(installed_list_path());
    // Names whose sections cannot be told apart would drop out of the
    // comparison, or read another file's values, unseen.
    const std::vector<std::string> names = list_file_names_in_text(verified_list_);
    if (!check_listed_names(names))
        return fail(PassFailure::list_check);
    server_version_ = platform::read_profile_string(*server, "版本"_gbk, "版本号"_gbk);
    installed_version_ = platform::read_profile_string(*installed, "版本"_gbk, "版本号"_gbk);
    // A signed list without a version is no list to compare with.
    if (server_version_.empty()) {
        platform::log_line("the update list gives no version");
        return fail(PassFailure::list_check);
    }
    if (server_version_ == installed_version_) {
        (void)platform::delete_tree(working_folder_path());
        return {StepOutcome::up_to_date, PassFailure::none, {}, {}};
    }

    files_.clear();
    bytes_total_ = 0;
    for (const std::string& name : names) {
        ListedFile listed = read_listed_file(*server, name);
        const std::string installed_date =
            platform::read_profile_string(*installed, name, "文件日期"_gbk);
        view_.let_events_run();
        if (listed.date == installed_date)
            continue;
        view_.list_file(name, listed.size_text);
        bytes_total_ = add_wrapping(bytes_total_, listed.size);
        files_.push_back(std::move(listed));
    }
    const auto& settings = platform::settings();
    end_named_programs(platform::native_path(platform::program_folder()),
                       settings.terminated_program_names,
                       std::chrono::milliseconds(settings.program_end_grace_ms));
    return {StepOutcome::files_listed, PassFailure::none, {}, {}};
}

// --- second step -------------------------------------------------------------

StepResult UpdateFlow::download_and_install() {
    const StepScope scope(*this);
    // A listed name or place that breaks the rules, or two entries for one
    // file: nothing is downloaded.
    std::unordered_map<std::string, const ListedFile*> places;
    for (const ListedFile& listed : files_) {
        view_.let_events_run();
        const auto place = resolve_install_place(listed.listed_path);
        if (!is_valid_listed_name(listed.name) ||
            (!place.ok() && place.status().code() == platform::Errc::refused)) {
            platform::log_line("%s", place.ok() ? "a listed name is no bare file name"
                                                : place.status().message().c_str());
            return fail(PassFailure::replace, listed.name);
        }
        if (!place.ok())
            continue;  // its folder is missing: the install fails on it
        const auto [earlier, added] = places.emplace(install_place_key(*place), &listed);
        if (!added) {
            platform::log_line("%s and %s are listed for one file, %s",
                               platform::gbk_to_utf8(earlier->second->name).c_str(),
                               platform::gbk_to_utf8(listed.name).c_str(), place->path().c_str());
            return fail(PassFailure::replace, listed.name);
        }
    }

    unpacked_.clear();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const ListedFile& listed = files_[i];
        view_.select_file(static_cast<int>(i));
        const std::string archive = archive_folder_path(listed.name + ".zip");
        // A zip of the file as listed (and signed) needs no more than this.
        const std::uint64_t bound =
            zip_size_bound(static_cast<std::uint64_t>(std::max<std::int64_t>(listed.size, 0)));
        if (!download_to_file(archive_address(base_address_, listed.name), archive, bound))
            return cancelled_ ? cancelled() : fail(PassFailure::list_unavailable);
        UnpackedFile unpacked;
        const PassProblem problem = unpack_and_check_file(
            archive, working_folder_path(), listed, unpacked, [this] { view_.let_events_run(); });
        if (cancelled_)
            return cancelled();
        if (problem == PassProblem::unpack)
            return fail(PassFailure::list_unavailable);
        if (problem == PassProblem::check)
            return fail(PassFailure::file_check, listed.name);
        unpacked_.push_back(unpacked);
        bytes_done_ = add_wrapping(bytes_done_, listed.size);
        view_.mark_file_done();
        view_.show_overall_progress(
            bytes_total_ == 0
                ? 0
                : static_cast<int>(static_cast<double>(bytes_done_) * 100.0 / bytes_total_));
        view_.let_events_run();
    }
    if (cancelled_)
        return cancelled();
    view_.show_installing();
    return replace_program_files();
}

StepResult UpdateFlow::replace_program_files() {
    std::vector<InstallItem> items;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const ListedFile& listed = files_[i];
        const auto place = resolve_install_place(listed.listed_path);
        if (!place.ok() || i >= unpacked_.size()) {
            // Its folder is missing (or went away): it cannot be installed.
            platform::log_line("%s", place.status().message().c_str());
            return fail(PassFailure::replace, listed.name);
        }
        const UnpackedFile& file = unpacked_[i];
        items.push_back({listed.name, file.path, *place, file.executable});
    }
    // The new list goes in last, with the files, all or nothing: the bytes
    // whose signature was checked, written anew whatever became of the file.
    const std::string list_source = platform::native_path(server_list_path());
    if (const platform::Status written = platform::write_file_synced(list_source, verified_list_);
        !written) {
        platform::log_line("cannot write %s: %s", list_source.c_str(), written.message().c_str());
        return fail(PassFailure::replace, std::string(kUpdateListName));
    }
    const std::string program = resolved_program_folder();
    if (program.empty()) {
        platform::log_line("the program folder cannot be resolved");
        return fail(PassFailure::replace, std::string(kUpdateListName));
    }
    items.push_back(
        {std::string(kUpdateListName), list_source, {program, std::string(kUpdateListName)}, false});
    const InstallOutcome outcome =
        install_files(items, platform::native_path(working_folder_path()), options_.install_probe);
    if (!outcome.ok) {
        platform::log_line("%s", outcome.message.c_str());
        return fail(PassFailure::replace, items[outcome.failed_item].name);
    }
    (void)platform::delete_tree(working_folder_path());
    return {StepOutcome::installed, PassFailure::none, {}, {}};
}

// --- downloads ---------------------------------------------------------------

bool UpdateFlow::download_to_file(const std::string& address, const std::string& local_path,
                                  std::uint64_t bound) {
    // Accepted the first time only; later calls change nothing. The routines
    // reach this flow only while it lives.
    const std::weak_ptr<UpdateFlow*> self = self_;
    (void)downloader_.initialise(
        [self](const std::string&, std::int64_t, int, int percent) {
            if (const auto flow = self.lock()) {
                (*flow)->view_.show_download_progress(percent);
                (*flow)->view_.let_events_run();
            }
        },
        nullptr);
    // While a block is awaited the window's events run ("取消" among them).
    downloader_.set_idle_routine([self] {
        if (const auto flow = self.lock())
            (*flow)->view_.let_events_run();
    });
    (void)downloader_.set_local_file(local_path);
    downloader_.set_address(address, "");
    downloader_.set_block_size(kBlockKilobytes);
    downloader_.set_size_cap(static_cast<std::int64_t>(
        std::min<std::uint64_t>(bound, std::numeric_limits<std::int64_t>::max())));
    if (downloader_.download_file())
        return true;
    if (downloader_.outcome() == DownloadOutcome::too_large) {
        // Nothing of it is any use, and it may be large.
        (void)platform::delete_file(local_path);
        platform::log_line("%s: the archive is larger than %llu bytes", address.c_str(),
                           static_cast<unsigned long long>(bound));
    } else if (downloader_.outcome() == DownloadOutcome::no_answer) {
        // The status text would blame the server's ranges.
        platform::log_line("%s: no answer from the service: %s", address.c_str(),
                           downloader_.failure_reason().c_str());
    } else if (!cancelled_) {
        platform::log_line("%s: %s", address.c_str(),
                           platform::gbk_to_utf8(downloader_.status_text()).c_str());
    }
    return false;
}

}  // namespace updater
