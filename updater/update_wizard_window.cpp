#include "updater/update_wizard_window.h"

#include <cstdio>
#include <filesystem>

#include "platform/event_pump.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/button_faces.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_thread.h"
#include "resources/resources.h"
#include "updater/crystal_progress_bar.h"
#include "updater/crystal_progress_bar_window.h"
#include "updater/listed_file_rules.h"
#include "updater/network_test.h"
#include "updater/program_termination.h"
#include "updater/resumable_downloader.h"
#include "updater/update_list.h"

namespace updater {

using namespace platform::literals;
using platform::ui::ButtonPictures;
using platform::ui::ButtonState;
using platform::ui::Colour;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::make_control;
using platform::ui::Picture;
using platform::ui::Window;
using platform::ui::WindowLayout;

namespace wizard_names {
std::string next_button() {
    return "图形按钮_下一步"_gbk;
}
std::string cancel_button() {
    return "图形按钮_取消"_gbk;
}
std::string retest_button() {
    return "图形按钮_重新测试网络"_gbk;
}
std::string function_label() {
    return "标签_功能说明"_gbk;
}
std::string network_label() {
    return "标签_网络状态"_gbk;
}
std::string guidance_label() {
    return "标签_指导操作"_gbk;
}
std::string list_panel() {
    return "图片框_更新列表"_gbk;
}
std::string error_panel() {
    return "图片框_出错提示"_gbk;
}
std::string error_edit() {
    return "编辑框_出错提示"_gbk;
}
std::string file_column() {
    return "列表框_更新文件"_gbk;
}
std::string size_column() {
    return "列表框_文件大小"_gbk;
}
std::string status_column() {
    return "列表框_状态"_gbk;
}
std::string overall_canvas() {
    return "画板_水晶进度条_1"_gbk;
}
std::string file_canvas() {
    return "画板_水晶进度条_2"_gbk;
}
}  // namespace wizard_names

namespace {

namespace names = wizard_names;

// Block size of the archive downloads, in KB.
constexpr std::uint8_t kBlockKilobytes = 20;
constexpr int kBarStyle = 9;
// How often a step lets the window's events run (repaints, clicks): often
// enough for a smooth bar, seldom enough to cost little beside the work.
constexpr std::chrono::milliseconds kEventPeriod{30};

ButtonPictures button_pictures(int width, int height, std::string_view caption) {
    const platform::ui::ButtonFaces faces =
        platform::ui::render_button_faces(width, height, caption);
    return {Picture(faces.normal), Picture(faces.hot), Picture(faces.pressed),
            Picture(faces.disabled)};
}

ControlLayout picture_button(std::string name, int x, int y, int width, int height,
                             std::string_view caption) {
    ControlLayout c = make_control(ControlKind::picture_button, std::move(name), x, y, width,
                                   height, std::string(caption));
    c.pictures = button_pictures(width, height, caption);
    return c;
}

// The error texts of one file that cannot be installed, or fails its check.
std::string replace_error_text(std::string_view name) {
    return "    替换文件 '"_gbk + std::string(name) + "' 时出错，可能文件正在使用中，请检查！"_gbk;
}

std::string list_check_text() {
    return "    更新列表校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;
}

std::string digest_error_text(std::string_view name) {
    return "    文件 '"_gbk + std::string(name) +
           "' 校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;
}

bool wait_with_events(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return platform::ui::run_events_until(done, deadline);
}

// A file of the archive folder update.work\temp.
std::string archive_folder_path(std::string_view file) {
    return temp_folder_path() + "\\" + std::string(file);
}

std::string native_work_folder() {
    return platform::native_path(working_folder_path());
}

}  // namespace

UpdaterObjects::UpdaterObjects()
    : overall_progress_bar(std::make_unique<CrystalProgressBar>()),
      file_progress_bar(std::make_unique<CrystalProgressBar>()),
      update_downloader(std::make_unique<ResumableDownloader>()) {}

UpdaterObjects::~UpdaterObjects() = default;

UpdateWizardWindow::UpdateWizardWindow(UpdaterObjects& objects, WizardOptions options)
    : objects_(objects), options_(std::move(options)) {
    if (!options_.end_program)
        options_.end_program = [](int code) { platform::end_process(code); };
}

UpdateWizardWindow::~UpdateWizardWindow() = default;

WindowLayout UpdateWizardWindow::build_layout() {
    WindowLayout layout;
    layout.caption = "Pictrawl 在线更新"_gbk;
    layout.position = platform::ui::Point{50, 50};
    layout.width = 424;
    layout.height = 313;
    auto& c = layout.controls;
    const Colour column_ground{236, 236, 236};

    ControlLayout line = make_control(ControlKind::label, "标签7"_gbk, 8, 256, 144, 24,
                                      "线路：北京BGP多线服务器"_gbk);
    line.state.text_colour = Colour{0, 0, 255};
    c.push_back(line);
    ControlLayout next = picture_button(names::next_button(), 249, 250, 72, 22, "下一步"_gbk);
    next.on_click = [this](Window&) { advance_update_wizard(); };
    c.push_back(next);
    ControlLayout cancel = picture_button(names::cancel_button(), 333, 250, 72, 22, "取消"_gbk);
    cancel.on_click = [this](Window&) { finish_and_start_main_program(); };
    c.push_back(cancel);
    ControlLayout file_bar =
        make_control(ControlKind::canvas, names::file_canvas(), 112, 195, 297, 20);
    file_bar.state.hidden = true;
    c.push_back(file_bar);

    c.push_back(make_control(ControlKind::label, "标签_欢迎文本"_gbk, 116, 8, 120, 16,
                             "欢迎使用在线升级"_gbk));
    ControlLayout function = make_control(ControlKind::label, names::function_label(), 116, 31, 292,
                                          31, "本程序可以帮助您升级软件到最新版本。"_gbk);
    function.state.wrap = true;
    c.push_back(function);
    ControlLayout network = make_control(ControlKind::label, names::network_label(), 116, 80, 292,
                                         32, "连接Internet正常，可以进行在线升级操作。"_gbk);
    network.state.wrap = true;
    c.push_back(network);
    ControlLayout retest =
        picture_button(names::retest_button(), 289, 121, 104, 22, "重新测试网络"_gbk);
    retest.on_click = [this](Window&) { retest_internet_connection(); };
    c.push_back(retest);
    c.push_back(make_control(ControlKind::label, names::guidance_label(), 116, 217, 291, 24,
                             "点击下一步将开始查询可用的更新。"_gbk));
    ControlLayout side = make_control(ControlKind::picture_box, "图片框_左图"_gbk, 6, 5, 100, 240);
    if (auto picture = Picture::decode(resources::get("pictures/side_globe.jpg")))
        side.picture = *picture;
    c.push_back(side);
    c.push_back(make_control(ControlKind::group_box, "分组框1"_gbk, 4, 244, 450, 2));
    c.push_back(make_control(ControlKind::canvas, names::overall_canvas(), 112, 219, 297, 20));

    // The two panels come last, so that they lie above the labels they
    // overlap when shown; inside the list panel the size and status columns
    // lie above the wide name column, as one list of three columns.
    ControlLayout list =
        make_control(ControlKind::picture_box, names::list_panel(), 112, 87, 296, 98);
    list.state.hidden = true;
    c.push_back(list);
    const std::string panel = names::list_panel();
    ControlLayout files =
        make_control(ControlKind::list_box, names::file_column(), -1, 18, 296, 85, {}, panel);
    files.state.tab_stop = true;
    c.push_back(files);
    ControlLayout sizes =
        make_control(ControlKind::list_box, names::size_column(), 179, 18, 62, 768, {}, panel);
    sizes.state.disabled = true;
    sizes.state.tab_stop = true;
    c.push_back(sizes);
    c.push_back(make_control(ControlKind::group_box, "分组框2"_gbk, 179, -8, 2, 135, {}, panel));
    ControlLayout status =
        make_control(ControlKind::list_box, names::status_column(), 240, 18, 62, 768, {}, panel);
    status.state.disabled = true;
    status.state.tab_stop = true;
    c.push_back(status);
    c.push_back(make_control(ControlKind::group_box, "分组框3"_gbk, 240, -9, 2, 136, {}, panel));
    const struct {
        const std::string& name;
        int x;
        int width;
        const std::string& text;
    } titles[] = {{"标签6"_gbk, 240, 55, " 状态"_gbk},
                  {"标签5"_gbk, 179, 63, "大小"_gbk},
                  {"标签4"_gbk, -1, 184, "文 件 名 称"_gbk}};
    for (const auto& t : titles) {
        ControlLayout title =
            make_control(ControlKind::label, t.name, t.x, -1, t.width, 20, t.text, panel);
        title.state.centre = true;
        title.state.back_colour = column_ground;
        c.push_back(title);
    }
    // The wizard's zip control has no window and shows nothing: unpacking
    // is zip_extraction's.

    ControlLayout error =
        make_control(ControlKind::picture_box, names::error_panel(), 112, 40, 300, 200);
    error.state.hidden = true;
    c.push_back(error);
    const std::string error_panel = names::error_panel();
    ControlLayout edit =
        make_control(ControlKind::edit_box, names::error_edit(), 0, 110, 295, 88, {}, error_panel);
    edit.state.multiline = true;
    edit.state.tab_stop = true;
    c.push_back(edit);
    c.push_back(make_control(ControlKind::label, "标签3"_gbk, 4, 85, 64, 24, "出错原因："_gbk,
                             error_panel));
    // Two lines of the toolkit's font need 48 pixels.
    ControlLayout reason = make_control(
        ControlKind::label, "标签2"_gbk, 4, 28, 288, 48,
        "    您正在安装的更新由于如下原因安装失败，请点击\r\n“取消”终止本次安装过程。"_gbk,
        error_panel);
    reason.state.wrap = true;
    c.push_back(reason);
    c.push_back(
        make_control(ControlKind::label, "标签1"_gbk, 51, -1, 56, 24, "出错提示"_gbk, error_panel));

    layout.on_created = [this](Window& window) { init_wizard_window(window); };
    // A step in progress still uses the window: the close box waits for it.
    layout.on_close_request = [this](Window&) { return !busy_; };
    return layout;
}

void UpdateWizardWindow::run(std::string base_address) {
    objects_.update_base_address = std::move(base_address);
    (void)Window::run_modal(build_layout());
    window_ = nullptr;
}

// --- network test ------------------------------------------------------------

void UpdateWizardWindow::init_wizard_window(Window& window) {
    window_ = &window;
    state_ = WizardState::tested;
    // The test waits for the name service while the window's events run, so
    // it starts once the dialog runs its loop and shows.
    platform::ui::post_to_window_thread([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && window_ != nullptr)
            test_internet_connection();
    });
}

bool UpdateWizardWindow::is_internet_reachable() const {
    const auto& settings = platform::settings();
    return host_resolves_within(settings.network_test_host,
                                std::chrono::milliseconds(settings.network_test_timeout_ms),
                                wait_with_events);
}

void UpdateWizardWindow::test_internet_connection() {
    if (testing_ || window_ == nullptr)
        return;
    Window& w = *window_;
    testing_ = true;
    // No step starts while the answer is awaited.
    w.picture_button(names::next_button()).set_enabled(false);
    const bool reachable = is_internet_reachable();
    testing_ = false;
    ++network_tests_done_;
    if (window_ == nullptr || state_ != WizardState::tested)
        return;
    if (reachable) {
        w.label(names::network_label()).set_text("连接Internet正常，可以进行在线升级操作。"_gbk);
        w.label(names::guidance_label()).set_text("点击下一步将开始查询可用的更新。"_gbk);
    } else {
        w.label(names::network_label())
            .set_text("连接Internet失败，请检查网络连接后重新测试。"_gbk);
        w.label(names::guidance_label()).set_text("点击取消将退出在线升级。"_gbk);
    }
    w.picture_button(names::next_button()).set_enabled(reachable);
}

void UpdateWizardWindow::retest_internet_connection() {
    test_internet_connection();
}

void UpdateWizardWindow::finish_and_start_main_program() {
    const auto& settings = platform::settings();
    // By its absolute path, no shell, no arguments; a missing program is not
    // reported.
    (void)platform::start_program(platform::program_folder() + "\\" + settings.main_program_name);
    options_.end_program(0);
}

// --- the steps -----------------------------------------------------------------

void UpdateWizardWindow::advance_update_wizard() {
    if (busy_ || testing_ || window_ == nullptr)
        return;
    busy_ = true;
    if (state_ == WizardState::files_listed) {
        second_step();
    } else if (state_ == WizardState::tested) {
        first_step();
    }
    busy_ = false;
}

void UpdateWizardWindow::first_step() {
    Window& w = *window_;
    w.picture_button(names::next_button()).set_enabled(false);
    w.picture_button(names::retest_button()).hide();
    w.label(names::function_label()).set_text("正在为您检查最新的产品即组件，请稍后。"_gbk);
    const auto network = w.label(names::network_label());
    network.set_text("该过程可能需要几分钟。"_gbk);
    network.set_top(63);
    const auto guidance = w.label(names::guidance_label());
    guidance.set_top(188);
    guidance.set_centred(true);
    guidance.set_text("正在下载更新列表......"_gbk);
    attach_bar(*objects_.overall_progress_bar, names::overall_canvas());
    state_ = WizardState::list_checked;
    if (!fetch_update_list() || error_shown())
        return;
    const auto& settings = platform::settings();
    if (!passed(unpack_server_list(archive_folder_path("up.dat.zip"), working_folder_path(),
                                   settings.update_signing_public_key,
                                   settings.update_list_size_cap, [this] { let_events_run(); }),
                list_check_text())) {
        return;
    }
    compare_update_list();
}

bool UpdateWizardWindow::fetch_update_list() {
    // An install that a crash interrupted is finished or undone before its
    // journal in the working folder could go.
    if (!recover_interrupted_install(working_folder_path())) {
        show_error(replace_error_text("up.dat"));
        return false;
    }
    (void)platform::delete_tree(working_folder_path());
    if (!platform::make_directories(temp_folder_path()).ok()) {
        show_list_failure();
        return false;
    }
    return download_to_file(objects_.update_base_address + "up.dat.zip",
                            archive_folder_path("up.dat.zip"));
}

void UpdateWizardWindow::compare_update_list() {
    Window& w = *window_;
    {
        platform::ui::WaitCursor wait;
        ensure_installed_list();
    }
    const std::string server_list = server_list_path();
    const std::string installed_list = installed_list_path();
    const std::string server_version =
        platform::read_profile_string(server_list, "版本"_gbk, "版本号"_gbk);
    const std::string installed_version =
        platform::read_profile_string(installed_list, "版本"_gbk, "版本号"_gbk);
    if (server_version.empty()) {
        // A signed list without a version is no list to compare with.
        show_error(list_check_text());
        return;
    }
    const auto network = w.label(names::network_label());
    const auto guidance = w.label(names::guidance_label());
    if (server_version == installed_version) {
        w.label(names::function_label()).set_text("您的软件已经是最新版本，不需要更新。"_gbk);
        network.set_top(80);
        network.set_text("如果想了解最新的发布动态，请访问我们的官方网站！"_gbk);
        w.picture_button(names::next_button()).hide();
        (void)platform::delete_tree(working_folder_path());
        w.control(names::overall_canvas()).hide();
        guidance.set_text("请点击确定，关闭更新窗口！"_gbk);
        guidance.move(116, 217);
        guidance.set_centred(false);
        show_confirm_pictures();
        return;
    }

    const auto files = w.list_box(names::file_column());
    const auto sizes = w.list_box(names::size_column());
    files.clear();
    update_bytes_total_ = 0;
    for (const std::string& name : list_file_names(server_list)) {
        const ListedFile listed = read_listed_file(server_list, name);
        const std::string installed_date =
            platform::read_profile_string(installed_list, name, "文件日期"_gbk);
        let_events_run();
        if (listed.date == installed_date)
            continue;
        files.append(name);
        sizes.append(listed.size_text);
        // The sum is a 32-bit counter: it wraps.
        update_bytes_total_ =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(update_bytes_total_) +
                                      static_cast<std::uint32_t>(listed.size));
    }
    w.label(names::function_label())
        .set_text("当前版本："_gbk + installed_version + "\r\n最新版本："_gbk + server_version);
    const auto& settings = platform::settings();
    end_named_programs(platform::native_path(platform::program_folder()),
                       settings.terminated_program_names,
                       std::chrono::milliseconds(settings.program_end_grace_ms));
    network.set_text("升级到最新版本，需要更新以下 "_gbk + std::to_string(files.count()) +
                     " 个文件："_gbk);
    w.picture_box(names::list_panel()).show();
    w.control(names::overall_canvas()).hide();
    guidance.set_text("点击下一步进行更新。"_gbk);
    guidance.move(116, 217);
    guidance.set_centred(false);
    state_ = WizardState::files_listed;
    w.picture_button(names::next_button()).set_enabled(true);
}

void UpdateWizardWindow::second_step() {
    Window& w = *window_;
    w.label(names::guidance_label()).hide();
    w.picture_button(names::next_button()).set_enabled(false);
    attach_bar(*objects_.overall_progress_bar, names::overall_canvas());
    objects_.overall_progress_bar->crystal_bar_set_position(0);
    w.control(names::overall_canvas()).resize(297, 20);
    attach_bar(*objects_.file_progress_bar, names::file_canvas());
    objects_.file_progress_bar->crystal_bar_set_position(0);
    w.control(names::overall_canvas()).show();
    w.control(names::file_canvas()).show();
    download_and_install_files();
}

void UpdateWizardWindow::download_and_install_files() {
    Window& w = *window_;
    const auto files = w.list_box(names::file_column());
    const auto sizes = w.list_box(names::size_column());
    const auto status = w.list_box(names::status_column());
    const std::string server_list = server_list_path();
    const int n = files.count();

    // A listed name or place that breaks the rules: nothing is downloaded.
    listed_.clear();
    for (int i = 0; i < n; ++i) {
        const std::string name = files.row(i);
        listed_.push_back(read_listed_file(server_list, name));
        let_events_run();
        const auto place = resolve_install_place(listed_.back().listed_path);
        if (!is_valid_listed_name(name) ||
            (!place.ok() && place.status().code() == platform::Errc::refused)) {
            std::fprintf(stderr, "update: %s\n",
                         place.ok() ? "a listed name is no bare file name"
                                    : place.status().message().c_str());
            show_error(replace_error_text(name));
            return;
        }
    }

    unpacked_.clear();
    status.append("");
    for (int i = 0; i < n; ++i) {
        files.select(i);
        sizes.select(i);
        status.select(i);
        const std::string name = files.row(i);
        const std::string archive = archive_folder_path(name + ".zip");
        if (!download_to_file(archive_address(objects_.update_base_address, name), archive) ||
            error_shown()) {
            return;
        }
        UnpackedFile unpacked;
        const ListedFile& listed = listed_[static_cast<std::size_t>(i)];
        if (!passed(unpack_and_check_file(archive, working_folder_path(), listed, unpacked,
                                          [this] { let_events_run(); }),
                    digest_error_text(name))) {
            return;
        }
        unpacked_.push_back(unpacked);
        update_bytes_done_ =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(update_bytes_done_) +
                                      static_cast<std::uint32_t>(listed.size));
        status.insert_at_top("完成"_gbk);
        const int percent = update_bytes_total_ == 0
                                ? 0
                                : static_cast<int>(static_cast<double>(update_bytes_done_) * 100.0 /
                                                   update_bytes_total_);
        objects_.overall_progress_bar->crystal_bar_set_position(percent);
        let_events_run();
    }
    status.select(status.count() - 2);
    w.control(names::overall_canvas()).hide();
    w.control(names::file_canvas()).hide();
    w.picture_box(names::list_panel()).hide();
    w.picture_box(names::error_panel()).hide();
    const auto guidance = w.label(names::guidance_label());
    guidance.set_text("正在替换更新文件，请稍等......"_gbk);
    guidance.show();
    replace_program_files();
}

void UpdateWizardWindow::replace_program_files() {
    Window& w = *window_;
    const std::string server_list = server_list_path();
    std::vector<InstallItem> items;
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const std::string& name = listed_[i].name;
        const auto place = resolve_install_place(listed_[i].listed_path);
        if (!place.ok() || i >= unpacked_.size()) {
            // Its folder is missing (or went away): it cannot be installed.
            std::fprintf(stderr, "update: %s\n", place.status().message().c_str());
            show_error(replace_error_text(name));
            return;
        }
        const UnpackedFile& file = unpacked_[i];
        items.push_back({name, file.path, *place, file.executable});
    }
    // The new list goes in last, with the files, all or nothing.
    const std::string program =
        std::filesystem::weakly_canonical(platform::native_path(platform::program_folder()))
            .string();
    items.push_back({"up.dat", platform::native_path(server_list), {program, "up.dat"}, false});
    const InstallOutcome outcome =
        install_files(items, native_work_folder(), options_.install_probe);
    if (!outcome.ok) {
        std::fprintf(stderr, "update: %s\n", outcome.message.c_str());
        show_error(replace_error_text(items[outcome.failed_item].name));
        return;
    }
    (void)platform::delete_tree(working_folder_path());
    w.label(names::guidance_label()).set_text("请点击确定，关闭更新窗口！"_gbk);
    w.label(names::function_label()).set_text("软件已经更新到最新版本。"_gbk);
    const auto network = w.label(names::network_label());
    network.set_top(80);
    network.set_text("如果想了解最新的发布动态，请访问我们的官方网站！"_gbk);
    w.picture_button(names::next_button()).hide();
    show_confirm_pictures();
}

// --- downloads -------------------------------------------------------------------

bool UpdateWizardWindow::download_to_file(const std::string& address,
                                          const std::string& local_path) {
    ResumableDownloader& downloader = *objects_.update_downloader;
    // Accepted the first time only; later calls change nothing.
    (void)downloader.initialise([this](const std::string&, std::int64_t, int,
                                       int percent) { show_download_progress(percent); },
                                [this](const std::string&, int, const std::string& status_text,
                                       int) { show_download_failure(status_text); });
    shown_percent_ = -1;
    (void)downloader.set_local_file(local_path);
    downloader.set_address(address, "");
    downloader.set_block_size(kBlockKilobytes);
    if (downloader.download_file())
        return true;
    // Every failure ends the pass, not only "Not Found".
    if (!error_shown()) {
        std::fprintf(stderr, "update: %s: %s\n", address.c_str(),
                     platform::gbk_to_utf8(downloader.status_text()).c_str());
        show_list_failure();
    }
    return false;
}

void UpdateWizardWindow::show_download_progress(int percent) {
    // A bar repaints at once when it is set, which costs more than a block of
    // 20 KB takes to arrive on a fast line: the position is handed on when
    // it changed and the window's events are due, and always at 100.
    const bool due = std::chrono::steady_clock::now() - last_events_ >= kEventPeriod;
    if (percent != shown_percent_ && (due || percent == 100)) {
        shown_percent_ = percent;
        if (state_ == WizardState::list_checked) {
            objects_.overall_progress_bar->crystal_bar_set_position(percent);
        } else if (state_ == WizardState::files_listed) {
            objects_.file_progress_bar->crystal_bar_set_position(percent);
        }
    }
    let_events_run();
}

void UpdateWizardWindow::let_events_run() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_events_ < kEventPeriod)
        return;
    last_events_ = now;
    platform::let_pending_events_run();
}

void UpdateWizardWindow::show_download_failure(const std::string& status_text) {
    if (status_text == "Not Found")
        show_list_failure();
}

// --- panels ------------------------------------------------------------------------

bool UpdateWizardWindow::passed(PassProblem problem, const std::string& check_text) {
    switch (problem) {
        case PassProblem::none:
            return true;
        case PassProblem::unpack:
            show_list_failure();
            return false;
        case PassProblem::check:
            show_error(check_text);
            return false;
    }
    return false;
}

void UpdateWizardWindow::show_list_failure() {
    show_error(is_internet_reachable()
                   ? "    获取升级列表文件失败，可能服务器正在维护中，请稍后再试！"_gbk
                   : "    网络中断，请检查您的网络是否工作正常！"_gbk);
}

void UpdateWizardWindow::show_error(const std::string& text) {
    if (window_ == nullptr)
        return;
    Window& w = *window_;
    w.picture_button(names::next_button()).set_enabled(false);
    // The panel covers the texts and bars of the step: the toolkit draws
    // overlapping siblings through each other, so they make way for it.
    for (const std::string& covered :
         {names::function_label(), names::network_label(), names::guidance_label(),
          names::retest_button(), names::overall_canvas(), names::file_canvas(),
          names::list_panel()}) {
        w.control(covered).hide();
    }
    w.picture_box(names::error_panel()).show();
    w.edit_box(names::error_edit()).set_text(text);
}

bool UpdateWizardWindow::error_shown() const {
    return window_ != nullptr && window_->picture_box(names::error_panel()).visible();
}

void UpdateWizardWindow::show_confirm_pictures() {
    const platform::ui::ButtonFaces faces = platform::ui::render_confirm_faces();
    const auto cancel = window_->picture_button(names::cancel_button());
    cancel.set_picture(ButtonState::normal, Picture(faces.normal));
    cancel.set_picture(ButtonState::pressed, Picture(faces.pressed));
    cancel.set_picture(ButtonState::hot, Picture(faces.hot));
    cancel.set_text("确定"_gbk);
}

void UpdateWizardWindow::attach_bar(CrystalProgressBar& bar, const std::string& canvas) {
    if (!crystal_bar_attach_to_canvas(bar, *window_, canvas))
        return;
    bar.crystal_bar_set_maximum(100);
    bar.crystal_bar_set_style(kBarStyle);
}

// --- host window and entry -----------------------------------------------------

WindowLayout updater_host_layout(std::function<void()> open_wizard) {
    WindowLayout layout;
    layout.caption = "在线更新"_gbk;
    layout.position = platform::ui::Point{50, 50};
    layout.width = 380;
    layout.height = 250;
    layout.controls.push_back(
        make_control(ControlKind::push_button, "按钮1"_gbk, 136, 112, 80, 32));
    layout.on_created = [open_wizard = std::move(open_wizard)](Window&) { open_wizard(); };
    return layout;
}

namespace {
// Lives until the process ends; released by the exit routine.
UpdaterObjects* g_objects = nullptr;
UpdateWizardWindow* g_wizard = nullptr;

void create_updater_objects() {
    g_objects = new UpdaterObjects;
}

void release_updater_objects() {
    delete g_wizard;
    g_wizard = nullptr;
    delete g_objects;
    g_objects = nullptr;
}
}  // namespace

void run_updater() {
    create_updater_objects();
    platform::register_exit_routine(release_updater_objects);
    platform::ui::set_program_caption("在线更新"_gbk);
    // Whatever a crash left half installed is put right before anything else.
    (void)recover_interrupted_install(working_folder_path());
    static std::unique_ptr<Window> host;
    const int rc = platform::ui::run_application([] {
        g_wizard = new UpdateWizardWindow(*g_objects);
        host = Window::open(updater_host_layout(
            [] { g_wizard->run(platform::settings().service_base_address + "gengxin/"); }));
        return host != nullptr;
    });
    if (rc != 0) {
        std::fprintf(stderr, "update: the window cannot be shown (no display?)\n");
        platform::end_process(1);
    }
    platform::end_process(0);
}

}  // namespace updater
