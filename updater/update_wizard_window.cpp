/*
 * Builds and drives the update wizard window. It also holds the updater's process entry, which
 * guards the program folder before showing any window. The wizard runs a network test once its
 * modal loop starts. Each click on "下一步" then runs the next step through UpdateFlow, as state_
 * moves from tested to list_checked to files_listed. While a step runs, the flow calls back
 * through the UpdateView methods. Progress values, row selections and finished files are kept in
 * pending_ and painted by show_pending only when let_events_run grants a round of events, or when
 * a step ends. busy_ and testing_ stop a click that arrives during those rounds from starting a
 * second step or test inside the first.
 */
#include "updater/update_wizard_window.h"

#include <cstdio>
#include <optional>

#include "platform/event_pump.h"
#include "platform/folder_lock.h"
#include "platform/log.h"
#include "platform/process.h"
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
#include "updater/network_test.h"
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
// Each name is both the control's name in build_layout and the key that the handlers use to find
// it, so renaming one means renaming it in both places.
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

// Given to crystal_bar_set_style for both bars in attach_bar.
constexpr int kBarStyle = 9;
// How often a step lets the window's events run (repaints, clicks): often
// enough for a smooth bar, seldom enough to cost little beside the work.
// The flow offers a round at least every 25 ms, so rounds are never more
// than 75 ms apart (plus the work of one round).
constexpr std::chrono::milliseconds kEventPeriod{50};

// Renders the four faces of a button once, for its size and caption.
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

// Adapts run_events_until to the waiting callback that host_resolves_within takes, so that the
// name lookup waits while the window's events run.
bool wait_with_events(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return platform::ui::run_events_until(done, deadline);
}

}  // namespace

// The objects live in UpdaterObjects, apart from the window, and must outlive every wizard that
// refers to them.
UpdaterObjects::UpdaterObjects()
    : overall_progress_bar(std::make_unique<CrystalProgressBar>()),
      file_progress_bar(std::make_unique<CrystalProgressBar>()),
      update_downloader(std::make_unique<ResumableDownloader>()) {}

UpdaterObjects::~UpdaterObjects() = default;

UpdateWizardWindow::UpdateWizardWindow(UpdaterObjects& objects, WizardOptions options)
    : objects_(objects), options_(std::move(options)) {
    // By default, ending means ending the process; a caller may supply its own end_program
    // instead.
    if (!options_.end_program)
        options_.end_program = [](int code) { platform::end_process(code); };
    // The flow is given this window as its view and the shared downloader.
    flow_ =
        std::make_unique<UpdateFlow>(static_cast<UpdateView&>(*this), *objects_.update_downloader,
                                     FlowOptions{options_.install_probe});
}

UpdateWizardWindow::~UpdateWizardWindow() = default;

std::int32_t UpdateWizardWindow::bytes_done() const {
    return flow_->bytes_done();
}

std::int32_t UpdateWizardWindow::bytes_total() const {
    return flow_->bytes_total();
}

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
    // Every click goes through advance_update_wizard, which ignores clicks that arrive while a
    // step or a test runs.
    next.on_click = [this](Window&) { advance_update_wizard(); };
    c.push_back(next);
    ControlLayout cancel = picture_button(names::cancel_button(), 333, 250, 72, 22, "取消"_gbk);
    // Cancel ends the updater at any point, including in the middle of a step, through
    // finish_and_start_main_program.
    cancel.on_click = [this](Window&) { finish_and_start_main_program(); };
    c.push_back(cancel);
    ControlLayout file_bar =
        make_control(ControlKind::canvas, names::file_canvas(), 112, 195, 297, 20);
    // Hidden until the second step shows it.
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
    // The bar's place overlaps "标签_指导操作": its (empty) box shows only once
    // a bar is attached, so that the first instruction can be read.
    ControlLayout overall_bar =
        make_control(ControlKind::canvas, names::overall_canvas(), 112, 219, 297, 20);
    overall_bar.state.hidden = true;
    c.push_back(overall_bar);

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
    // Each column title is a centred label on the column colour along the panel's top edge.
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
    const std::string reason_label = "标签3"_gbk;
    edit.state.multiline = true;
    edit.state.tab_stop = true;
    // Associates the edit box with the "出错原因：" label created just below it.
    edit.labelled_by = reason_label;
    c.push_back(edit);
    c.push_back(make_control(ControlKind::label, reason_label, 4, 85, 64, 24, "出错原因："_gbk,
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

    // Runs once the window exists; this is where window_ is set.
    layout.on_created = [this](Window& window) { init_wizard_window(window); };
    // A step in progress still uses the window: the close box waits for it.
    layout.on_close_request = [this](Window&) { return !busy_; };
    return layout;
}

// The base address is stored for first_step. run_modal returns only when the window closes.
void UpdateWizardWindow::run(std::string base_address) {
    objects_.update_base_address = std::move(base_address);
    (void)Window::run_modal(build_layout());
    // Cleared so that later calls from the flow or a posted task see no window and do nothing.
    window_ = nullptr;
}

// --- network test ------------------------------------------------------------

void UpdateWizardWindow::init_wizard_window(Window& window) {
    window_ = &window;
    // tested is the only state in which the next click runs first_step.
    state_ = WizardState::tested;
    // The test waits for the name service while the window's events run, so
    // it starts once the dialog runs its loop and shows.
    platform::ui::post_to_window_thread([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && window_ != nullptr)
            test_internet_connection();
    });
}

bool UpdateWizardWindow::is_internet_reachable() {
    const auto& settings = platform::settings();
    // The timeout comes from the settings. Events keep running while the name is resolved.
    return host_resolves_within(settings.network_test_host,
                                std::chrono::milliseconds(settings.network_test_timeout_ms),
                                wait_with_events);
}

void UpdateWizardWindow::test_internet_connection() {
    // testing_ stops a click on "重新测试网络", handled while the test lets events run, from starting a
    // nested test.
    if (testing_ || window_ == nullptr)
        return;
    Window& w = *window_;
    testing_ = true;
    // No step starts while the answer is awaited.
    w.picture_button(names::next_button()).set_enabled(false);
    const bool reachable = is_internet_reachable();
    testing_ = false;
    ++network_tests_done_;
    // The window may have closed during the wait. The state check leaves the texts alone once the
    // wizard has moved past the test.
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
    // "下一步" becomes usable only after a successful test.
    w.picture_button(names::next_button()).set_enabled(reachable);
}

void UpdateWizardWindow::retest_internet_connection() {
    test_internet_connection();
}

void UpdateWizardWindow::finish_and_start_main_program() {
    // A step that runs (this click came while it let events run) ends: its
    // request in progress is aborted at once.
    flow_->cancel();
    const auto& settings = platform::settings();
    // By its absolute path, no shell, no arguments; a missing program is not
    // reported.
    (void)platform::start_program(platform::program_folder() + "\\" + settings.main_program_name);
    // With the default end_program, this ends the process and never returns.
    options_.end_program(0);
}

// --- the steps -----------------------------------------------------------------

void UpdateWizardWindow::advance_update_wizard() {
    // busy_ is set while a step runs and its events are processed, so a second click on "下一步"
    // during that time is dropped here.
    if (busy_ || testing_ || window_ == nullptr)
        return;
    busy_ = true;
    // In list_checked, the first step found nothing to install or failed, so the click does
    // nothing.
    if (state_ == WizardState::files_listed) {
        second_step();
    } else if (state_ == WizardState::tested) {
        first_step();
    }
    // This is reached only if the step returned; a cancel click has already ended the process.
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
    // Until the list is compared, the overall bar shows the download of the list archive.
    attach_bar(*objects_.overall_progress_bar, names::overall_canvas());
    // Set before the flow runs, so show_pending routes the download percent to the overall bar.
    state_ = WizardState::list_checked;
    w.list_box(names::file_column()).clear();
    pending_ = {};
    const StepResult result = flow_->check_for_update(objects_.update_base_address);
    // Paints whatever the flow left in pending_ after its last round of events, such as the final
    // percent.
    show_pending();
    show_compared(result);
}

void UpdateWizardWindow::show_compared(const StepResult& result) {
    // After a cancel, or once the window is gone, nothing more is shown.
    if (window_ == nullptr || result.outcome == StepOutcome::cancelled)
        return;
    if (result.outcome == StepOutcome::failed) {
        show_error(result.text);
        return;
    }
    Window& w = *window_;
    const auto network = w.label(names::network_label());
    const auto guidance = w.label(names::guidance_label());
    // The texts move back to their first places, and the cancel button becomes the close button.
    if (result.outcome == StepOutcome::up_to_date) {
        w.label(names::function_label()).set_text("您的软件已经是最新版本，不需要更新。"_gbk);
        network.set_top(80);
        network.set_text("如果想了解最新的发布动态，请访问我们的官方网站！"_gbk);
        w.picture_button(names::next_button()).hide();
        w.control(names::overall_canvas()).hide();
        guidance.set_text("请点击确定，关闭更新窗口！"_gbk);
        guidance.move(116, 217);
        guidance.set_centred(false);
        show_confirm_pictures();
        return;
    }
    w.label(names::function_label())
        .set_text("当前版本："_gbk + flow_->installed_version() + "\r\n最新版本："_gbk +
                  flow_->server_version());
    // The number is the count of rows that list_file appended during the step.
    network.set_text("升级到最新版本，需要更新以下 "_gbk +
                     std::to_string(w.list_box(names::file_column()).count()) + " 个文件："_gbk);
    w.picture_box(names::list_panel()).show();
    w.control(names::overall_canvas()).hide();
    guidance.set_text("点击下一步进行更新。"_gbk);
    guidance.move(116, 217);
    guidance.set_centred(false);
    // From now on, the next click runs second_step.
    state_ = WizardState::files_listed;
    w.picture_button(names::next_button()).set_enabled(true);
}

void UpdateWizardWindow::second_step() {
    Window& w = *window_;
    w.label(names::guidance_label()).hide();
    w.picture_button(names::next_button()).set_enabled(false);
    attach_bar(*objects_.overall_progress_bar, names::overall_canvas());
    // Both bars start from zero, whatever the list download left on the overall bar.
    objects_.overall_progress_bar->crystal_bar_set_position(0);
    w.control(names::overall_canvas()).resize(297, 20);
    attach_bar(*objects_.file_progress_bar, names::file_canvas());
    objects_.file_progress_bar->crystal_bar_set_position(0);
    w.control(names::overall_canvas()).show();
    w.control(names::file_canvas()).show();
    // download_and_install_files: one empty row in the status column, then
    // "完成" at its top for each file done.
    w.list_box(names::status_column()).append("");
    pending_ = {};
    const StepResult result = flow_->download_and_install();
    show_pending();
    // These checks mirror show_compared: a cancel or a lost window ends here, and a failure shows
    // the error panel.
    if (window_ == nullptr || result.outcome == StepOutcome::cancelled)
        return;
    if (result.outcome == StepOutcome::failed) {
        show_error(result.text);
        return;
    }
    show_installed();
}

void UpdateWizardWindow::show_installed() {
    Window& w = *window_;
    w.label(names::guidance_label()).set_text("请点击确定，关闭更新窗口！"_gbk);
    w.label(names::function_label()).set_text("软件已经更新到最新版本。"_gbk);
    const auto network = w.label(names::network_label());
    network.set_top(80);
    network.set_text("如果想了解最新的发布动态，请访问我们的官方网站！"_gbk);
    w.picture_button(names::next_button()).hide();
    show_confirm_pictures();
}

// --- what the flow does to the window ------------------------------------------

// A bar repaints at once when it is set and a list box row costs a redraw,
// which takes longer than a block of 20 KB takes to arrive on a fast line,
// where several files come to one round of events: what the step shows is
// kept and shown when the window's events are due, and when the step ends.
void UpdateWizardWindow::show_download_progress(int percent) {
    // Only the last value before a round is painted. For example, 10, 20 and 30 within one 50 ms
    // period paint 30 alone.
    pending_.download_percent = percent;
}

void UpdateWizardWindow::show_overall_progress(int percent) {
    pending_.overall_percent = percent;
}

void UpdateWizardWindow::show_pending() {
    if (window_ == nullptr)
        return;
    Window& w = *window_;
    // -1 means nothing is pending for that value.
    if (pending_.download_percent >= 0) {
        // In list_checked, the download is the list archive's, so the overall bar shows it; in
        // later states the file bar does.
        CrystalProgressBar& bar = state_ == WizardState::list_checked
                                      ? *objects_.overall_progress_bar
                                      : *objects_.file_progress_bar;
        // In the tested state, the value is dropped. Otherwise, the bar is set only when the
        // returned position differs, which spares a repaint.
        if (state_ != WizardState::tested &&
            bar.crystal_bar_set_position(0, false) != pending_.download_percent) {
            bar.crystal_bar_set_position(pending_.download_percent);
        }
        pending_.download_percent = -1;
    }
    if (pending_.overall_percent >= 0) {
        if (objects_.overall_progress_bar->crystal_bar_set_position(0, false) !=
            pending_.overall_percent) {
            objects_.overall_progress_bar->crystal_bar_set_position(pending_.overall_percent);
        }
        pending_.overall_percent = -1;
    }
    // The same row is selected in all three columns, so they look like one list.
    if (pending_.selected_row >= 0) {
        for (const std::string& column :
             {names::file_column(), names::size_column(), names::status_column()}) {
            w.list_box(column).select(pending_.selected_row);
        }
        pending_.selected_row = -1;
    }
    // Each finished file pushes a "完成" onto the top of the status column. The single empty row
    // added in second_step moves down by one each time.
    for (; pending_.files_done > 0; --pending_.files_done)
        w.list_box(names::status_column()).insert_at_top("完成"_gbk);
}

void UpdateWizardWindow::let_events_run() {
    const auto now = std::chrono::steady_clock::now();
    // last_events_ is updated before the events run, so a nested call from a handler inside that
    // round returns here at once.
    if (now - last_events_ < kEventPeriod)
        return;
    last_events_ = now;
    // Paints the pending values first, so the repaint in this round shows them.
    show_pending();
    platform::let_pending_events_run();
}

void UpdateWizardWindow::show_wait_cursor(bool shown) {
    if (shown) {
        // The wait cursor lasts as long as this object; reset ends it.
        wait_cursor_ = std::make_unique<platform::ui::WaitCursor>();
    } else {
        wait_cursor_.reset();
    }
}

void UpdateWizardWindow::list_file(const std::string& name, const std::string& size_text) {
    if (window_ == nullptr)
        return;
    // List rows are added at once, not kept in pending_.
    window_->list_box(names::file_column()).append(name);
    window_->list_box(names::size_column()).append(size_text);
}

void UpdateWizardWindow::select_file(int row) {
    pending_.selected_row = row;
    // The file bar shows the new file's download from its start.
    pending_.download_percent = 0;
}

void UpdateWizardWindow::mark_file_done() {
    // Counts up; show_pending turns each count into one "完成" row.
    ++pending_.files_done;
}

void UpdateWizardWindow::show_installing() {
    // Paints the last pending values before the bars and the list are hidden.
    show_pending();
    if (window_ == nullptr)
        return;
    Window& w = *window_;
    const auto status = w.list_box(names::status_column());
    // With n files done, the column holds n "完成" rows above the empty row. count() is n+1, so this
    // selects row n-1, the last "完成" just above the empty row.
    status.select(status.count() - 2);
    w.control(names::overall_canvas()).hide();
    w.control(names::file_canvas()).hide();
    w.picture_box(names::list_panel()).hide();
    w.picture_box(names::error_panel()).hide();
    const auto guidance = w.label(names::guidance_label());
    guidance.set_text("正在替换更新文件，请稍等......"_gbk);
    guidance.show();
}

// --- panels ------------------------------------------------------------------------

void UpdateWizardWindow::show_error(const std::string& text) {
    if (window_ == nullptr)
        return;
    Window& w = *window_;
    // state_ stays where the failure left it, so disabling the button keeps a failed step from
    // being clicked again.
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
    const platform::ui::EditBox reason = w.edit_box(names::error_edit());
    reason.set_text(text);
    // The focus goes into the reason: a screen reader reads it out.
    reason.set_focus();
}

void UpdateWizardWindow::show_confirm_pictures() {
    const platform::ui::ButtonFaces faces = platform::ui::render_confirm_faces();
    // The cancel button becomes "确定", but its click still runs finish_and_start_main_program.
    const auto cancel = window_->picture_button(names::cancel_button());
    cancel.set_picture(ButtonState::normal, Picture(faces.normal));
    cancel.set_picture(ButtonState::pressed, Picture(faces.pressed));
    cancel.set_picture(ButtonState::hot, Picture(faces.hot));
    cancel.set_text("确定"_gbk);
}

void UpdateWizardWindow::attach_bar(CrystalProgressBar& bar, const std::string& canvas) {
    // If attaching fails, the canvas stays as it was and the bar is not configured.
    if (!crystal_bar_attach_to_canvas(bar, *window_, canvas))
        return;
    window_->control(canvas).show();
    // The maximum is 100, so the flow's percentages map directly onto bar positions.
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
    // Opening the wizard happens inside the host window's creation; in run_updater, this is the
    // modal run of the wizard.
    layout.on_created = [open_wizard = std::move(open_wizard)](Window&) { open_wizard(); };
    return layout;
}

namespace {
// Lives until the process ends; released by the exit routine.
UpdaterObjects* g_objects = nullptr;
UpdateWizardWindow* g_wizard = nullptr;

// Called once per process, from run_updater.
void create_updater_objects() {
    g_objects = new UpdaterObjects;
}

void release_updater_objects() {
    // The wizard goes first, because it refers to the objects.
    delete g_wizard;
    g_wizard = nullptr;
    delete g_objects;
    g_objects = nullptr;
}
}  // namespace

void run_updater() {
    // Every path the updater makes, its lock and its recovery included, is
    // made from the program folder's system path: it must name this folder.
    if (!platform::program_folder_is_exact()) {
        platform::log_line(
            "the program folder's path holds \\ or a character without a GBK form; the "
            "updater ends without doing anything");
        // end_process is expected not to return; nothing later runs with an unsuitable folder
        // path.
        platform::end_process(1);
    }
    // One updater per program folder, for the life of the process: a second
    // one would take the first one's live install journal for a crash's.
    // It ends at once and touches nothing.
    static std::optional<platform::FolderLock> folder_lock;
    auto lock = platform::FolderLock::acquire(platform::program_folder());
    if (!lock) {
        // refused means another holder has the lock; any other code is a failure to take it.
        if (lock.status().code() == platform::Errc::refused) {
            platform::log_line(
                "another updater runs in this program folder; this one "
                "ends without doing anything");
        } else {
            platform::log_line(
                "the program folder cannot be locked (%s); the updater "
                "ends without doing anything",
                lock.status().message().c_str());
        }
        platform::end_process(1);
    }
    folder_lock = std::move(*lock);

    create_updater_objects();
    // Frees the wizard and the objects when the process exits.
    platform::register_exit_routine(release_updater_objects);
    platform::ui::set_program_caption("在线更新"_gbk);
    // Whatever a crash left half installed is put right before anything else.
    (void)recover_interrupted_install(working_folder_path());
    // Static, so the host window outlives the creation callback below.
    static std::unique_ptr<Window> host;
    // The callback creates the wizard and the host window, and reports whether the host window
    // opened.
    const int rc = platform::ui::run_application([] {
        g_wizard = new UpdateWizardWindow(*g_objects);
        host = Window::open(updater_host_layout(
            [] { g_wizard->run(platform::settings().service_base_address + "gengxin/"); }));
        return host != nullptr;
    });
    // A nonzero result means the window could not be shown.
    if (rc != 0) {
        platform::log_line("the window cannot be shown (no display?)");
        platform::end_process(1);
    }
    // The process ends with 0 after the application loop returns.
    platform::end_process(0);
}

}  // namespace updater
