/*
 * Runs the modal offline-download dialog. build_layout describes a request list, an address box, a
 * submit button and a description, and binds the click and creation handlers to this object. When
 * the window is created, it becomes the open dialog, connects to the gateway with clock sync, and
 * lists the user's requests. Submitting files an insert statement and then refreshes the list.
 * Gateway calls dispatch events while they wait, so each handler checks window.is_open() after a
 * request, and listings are numbered so that an older result never replaces a newer one.
 */
#include "offline/offline_download_window.h"

#include "offline/offline_requests.h"
#include "platform/date_time.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"

namespace offline {

using namespace platform::literals;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::make_control;
using platform::ui::Window;
using platform::ui::WindowLayout;

namespace offline_window_names {
std::string request_list() {
    return "超级列表框1"_gbk;
}
std::string address_box() {
    return "编辑框1"_gbk;
}
std::string submit_button() {
    return "按钮1"_gbk;
}
}  // namespace offline_window_names

namespace {

constexpr std::string_view kScriptName = "netdb.asp";
// The columns of a request row that the list shows: time, dizhi, jindu, quhui.
constexpr int kFirstListedColumn = 3;
// With k from 0 to 3, the list shows table columns 3 to 6 of each row.
constexpr int kListedColumns = 4;

// The window that is open now; window thread only.
Window* g_open_dialog = nullptr;

std::string service_description() {
    return "离线下载申请说明：\r\n\r\n"
           "    "
           "我们通过服务器下载完整打包后返回地址，节约了大型文件用户下载三分之二的时间。\r\n\r\n"
           "审核：由于防止侵权等情况发生，我们对离线下载申请需要审核，禁止下载政府，色情，反动的图片"_gbk;
}

}  // namespace

// The window only refers to the state, so the state must outlive every run of the dialog.
OfflineDownloadWindow::OfflineDownloadWindow(GatewayState& state) : state_(state) {}

WindowLayout OfflineDownloadWindow::build_layout() {
    namespace names = offline_window_names;
    WindowLayout layout;
    layout.caption = "离线下载"_gbk;
    layout.position = platform::ui::Point{50, 50};
    layout.width = 574;
    layout.height = 382;
    auto& c = layout.controls;

    ControlLayout list =
        make_control(ControlKind::list_view, names::request_list(), 8, 8, 552, 176);
    list.columns = {
        {"申请日期"_gbk, 110}, {"下载地址"_gbk, 200}, {"下载进度"_gbk, 100}, {"取回地址"_gbk, 100}};
    c.push_back(list);
    const std::string address_label = "标签1"_gbk;
    c.push_back(make_control(ControlKind::label, address_label, 8, 192, 64, 24, "提交地址："_gbk));
    ControlLayout address =
        make_control(ControlKind::edit_box, names::address_box(), 72, 192, 408, 24, "http://www.");
    address.labelled_by = address_label;
    c.push_back(address);
    ControlLayout submit = make_control(ControlKind::push_button, names::submit_button(), 488, 192,
                                        72, 24, "提交下载"_gbk);
    // The handlers capture this, so the object must live until run_modal returns.
    submit.on_click = [this](Window& window) { submit_offline_download(window); };
    c.push_back(submit);
    ControlLayout description =
        make_control(ControlKind::label, "标签2"_gbk, 8, 232, 552, 120, service_description());
    description.state.wrap = true;
    c.push_back(description);

    layout.on_created = [this](Window& window) { handle_offline_window_created(window); };
    return layout;
}

void OfflineDownloadWindow::run(const Window* owner) {
    // Keeps any outer dialog, which the creation handler replaces, and restores it after the modal
    // run ends so nested runs unwind correctly.
    Window* const outer = g_open_dialog;
    (void)Window::run_modal(build_layout(), owner);
    g_open_dialog = outer;
}

Window* OfflineDownloadWindow::open_dialog() {
    return g_open_dialog;
}

void OfflineDownloadWindow::handle_offline_window_created(Window& window) {
    g_open_dialog = &window;
    open_offline_gateway(window);
}

void OfflineDownloadWindow::open_offline_gateway(Window& window) {
    const platform::Settings& settings = platform::settings();
    // The connection is replaced each time the window opens. If it fails, it is unusable and the
    // listing query that follows returns the empty table.
    state_.connection = connect_gateway(state_, settings.service_base_address, kScriptName,
                                        settings.gateway_letter_list, true);
    if (!window.is_open())
        return;
    refresh_offline_list(window);
}

void OfflineDownloadWindow::refresh_offline_list(Window& window) {
    // A refresh started inside this one's wait gets a larger number.
    const unsigned listing = ++listings_begun_;
    // An unusable user name lists nothing, and nothing is asked.
    const std::string& user = platform::settings().service_user_name;
    const std::string query = user.empty() ? std::string() : build_request_query(user);
    GatewayTable table;
    if (!query.empty())
        table = query_gateway_table(state_, state_.connection, query);
    // The rows change only now that the result is in, and only when no
    // listing begun later (inside this one's wait) has shown its newer one.
    if (!window.is_open() || listing < listing_shown_)
        return;
    listing_shown_ = listing;
    // The stored table is replaced even when the query failed and the result is empty.
    state_.offline_request_table = std::move(table);

    const platform::ui::ListView list = window.list_view(offline_window_names::request_list());
    list.delete_all();
    // The empty table gives n = -1, so the loop does not run and the list stays cleared.
    const int n = count_table_rows(state_.offline_request_table);
    for (int i = 1; i <= n; ++i) {
        auto cell = [this, i](int k) {
            return get_table_cell(state_.offline_request_table, kFirstListedColumn + k, i);
        };
        // The row index that insert_row returns is the one the remaining cells are set on.
        const int row = list.insert_row(i - 1, cell(0));
        for (int k = 1; k < kListedColumns; ++k)
            list.set_cell(row, k, cell(k));
    }
}

void OfflineDownloadWindow::submit_offline_download(Window& window) {
    const std::string date = request_date_text(platform::local_now());
    const std::string address = window.edit_box(offline_window_names::address_box()).text();
    if (address.empty()) {
        platform::ui::show_message("请输入需要下载的目标站地址！"_gbk);
        return;
    }
    // A value the statement cannot hold safely (an unusable user name, a
    // control byte, bytes that are no GBK) is refused before anything is sent.
    const std::string& user = platform::settings().service_user_name;
    const std::string statement =
        user.empty() ? std::string() : build_request_insert(user, date, address);
    // Short-circuiting means an empty statement sends nothing and is reported as an error.
    const bool filed =
        !statement.empty() && execute_gateway_statement(state_, state_.connection, statement);
    // The window may have closed while the request waited.
    if (!window.is_open())
        return;
    if (filed) {
        platform::ui::show_information("添加完成"_gbk);
    } else {
        platform::ui::show_error("提交错误！"_gbk);
    }
    // Showing the message can also dispatch events that close the window, hence the second check.
    if (!window.is_open())
        return;
    refresh_offline_list(window);
}

}  // namespace offline
