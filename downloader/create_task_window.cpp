#include "downloader/create_task_window.h"

#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

namespace downloader {

using namespace platform::literals;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::make_control;
using platform::ui::Window;
using platform::ui::WindowLayout;

namespace create_task_names {
std::string site_address_box() {
    return "编辑框_网站地址"_gbk;
}
std::string task_name_box() {
    return "编辑框_任务名称"_gbk;
}
std::string view_source_button() {
    return "按钮_查看代码"_gbk;
}
std::string create_button() {
    return "按钮_创建"_gbk;
}
std::string cancel_button() {
    return "按钮_取消"_gbk;
}
}  // namespace create_task_names

namespace {

const std::string kGroup = "分组框1"_gbk;

// The dialog that is open now; touched on the window thread only.
Window* g_open_dialog = nullptr;

}  // namespace

bool is_acceptable_task_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || platform::contains_control_byte(name))
        return false;
    // "/" is never part of a double-byte character; "\" may be a trail byte.
    return name.find('/') == std::string_view::npos &&
           platform::find_text(name, "\\") == platform::npos;
}

CreateTaskWindow::CreateTaskWindow(DownloadTask& task) : task_(task) {}

WindowLayout CreateTaskWindow::build_layout() {
    namespace names = create_task_names;
    WindowLayout layout;
    layout.caption = "创建图片下载任务"_gbk;
    layout.width = 414;
    layout.height = 253;
    auto& c = layout.controls;
    c.push_back(make_control(ControlKind::picture_box, "图片框1"_gbk, 0, 0, 408, 80));
    c.push_back(make_control(ControlKind::group_box, kGroup, 8, 80, 392, 104));
    // A label in the group, and the edit box beside it that it names.
    auto add_labelled_box = [&c](const std::string& label, int label_y, const std::string& text,
                                 const std::string& box, int box_y) {
        c.push_back(make_control(ControlKind::label, label, 16, label_y, 56, 16, text, kGroup));
        ControlLayout edit =
            make_control(ControlKind::edit_box, box, 80, box_y, 216, 20, {}, kGroup);
        edit.labelled_by = label;
        c.push_back(edit);
    };
    add_labelled_box("标签_网站地址"_gbk, 18, "网站地址："_gbk, names::site_address_box(), 16);
    ControlLayout view_source = make_control(ControlKind::push_button, names::view_source_button(),
                                             312, 15, 63, 20, "查看代码"_gbk, kGroup);
    view_source.on_click = [this](Window& dialog) { view_page_source(dialog); };
    c.push_back(view_source);
    add_labelled_box("标签_任务名称"_gbk, 48, "任务名称："_gbk, names::task_name_box(), 48);
    c.push_back(
        make_control(ControlKind::label, "标签_必填"_gbk, 303, 49, 56, 16, "*必填"_gbk, kGroup));
    c.push_back(make_control(ControlKind::label, "标签_提示"_gbk, 16, 72, 352, 24,
                             "任务名可以为字母,汉字,数字，不能含有符号"_gbk, kGroup));
    c.push_back(make_control(ControlKind::label, "标签_软件"_gbk, 8, 202, 56, 14, "Tarvo软件"_gbk));
    ControlLayout create = make_control(ControlKind::push_button, names::create_button(), 232, 192,
                                        80, 24, "创建"_gbk);
    create.on_click = [this](Window& dialog) { create_download_task(dialog); };
    c.push_back(create);
    ControlLayout cancel = make_control(ControlKind::push_button, names::cancel_button(), 320, 192,
                                        80, 24, "取消"_gbk);
    cancel.on_click = [this](Window& dialog) { cancel_create_task(dialog); };
    c.push_back(cancel);
    layout.on_created = [](Window& dialog) { g_open_dialog = &dialog; };
    return layout;
}

int CreateTaskWindow::run(const Window* owner) {
    Window* const outer = g_open_dialog;
    const int code = Window::run_modal(build_layout(), owner);
    g_open_dialog = outer;
    return code == 1 ? 1 : 0;
}

Window* CreateTaskWindow::open_dialog() {
    return g_open_dialog;
}

void CreateTaskWindow::create_download_task(Window& dialog) {
    const platform::ui::EditBox address_box =
        dialog.edit_box(create_task_names::site_address_box());
    const platform::ui::EditBox name_box = dialog.edit_box(create_task_names::task_name_box());
    const std::string address = address_box.text();
    if (address.empty()) {
        platform::ui::show_message("请输入需要下载图片的地址！"_gbk);
        address_box.set_focus();
        return;
    }
    const std::string name = name_box.text();
    if (!is_acceptable_task_name(name)) {
        platform::ui::show_message("任务名称不合规范，请重新输入！"_gbk);
        name_box.set_focus();
        return;
    }
    task_.set_start_address(address);
    task_.set_task_name(name);
    platform::ui::show_message("创建成功，请点击主界面的[ 开始下载 ]开始当前任务！"_gbk);
    dialog.end_modal(1);
}

void CreateTaskWindow::cancel_create_task(Window& dialog) {
    dialog.close();
}

void CreateTaskWindow::view_page_source(Window& dialog) {
    // The fetch lets events run, so a second click could arrive meanwhile.
    if (fetching_)
        return;
    std::string address = dialog.edit_box(create_task_names::site_address_box()).text();
    if (address.compare(0, 7, "http://") != 0)
        address = "http://" + address;

    // The read holds the dialog until the page is in; the wait cursor shows
    // it, and the network time-outs bound it (connecting, a transfer that
    // stalls, the whole request).
    fetching_ = true;
    WebResult answer;
    {
        const platform::ui::WaitCursor busy;
        HttpRequest request;
        answer = request.fetch(address, platform::settings().page_size_cap);
    }
    fetching_ = false;
    // Only a whole body counts; a broken or oversized transfer reads as none.
    const std::string text =
        answer.complete ? platform::text_from_bytes(answer.body) : std::string();
    if (text.empty()) {
        platform::ui::show_exclamation("没有内容可以显示！...."_gbk);
        return;
    }

    const std::string name = platform::date_text(platform::local_now());
    const auto folder = platform::private_temp_folder();
    if (!folder)
        return;
    const std::string path = *folder + name + ".txt";
    // write_file replaces whatever is at the path (a link included) in one
    // step; the file is opened only when it was written.
    if (platform::write_file(path, text).ok())
        (void)platform::open_path_in_shell(path);
}

}  // namespace downloader
