#pragma once
// The offline-download window: the user asks the service to download a
// whole site on its own server. At opening it connects to the gateway
// (reading the server clock) and lists the user's ten newest requests; "提交
// 下载" files the typed address as a new request and lists them again.
//
// Everything runs on the window thread. Each gateway request dispatches
// window events while it waits, so handlers nest: a second submission may
// run inside the first, and the window may be closed meanwhile. A handler
// that resumes after a wait therefore looks whether its window is still
// open before it touches it, and a listing shows only when no listing begun
// later has shown already.

#include <string>

#include "offline/gateway_client.h"
#include "platform/ui/window.h"

namespace offline {

// Names of the window's controls (GBK).
namespace offline_window_names {
std::string request_list();   // 超级列表框1
std::string address_box();    // 编辑框1
std::string submit_button();  // 按钮1
}  // namespace offline_window_names

class OfflineDownloadWindow {
  public:
    explicit OfflineDownloadWindow(GatewayState& state);
    OfflineDownloadWindow(const OfflineDownloadWindow&) = delete;
    OfflineDownloadWindow& operator=(const OfflineDownloadWindow&) = delete;

    // Shows the window modally over `owner` until it is closed. The object
    // must outlive the call.
    void run(const platform::ui::Window* owner);

    // The window while one is open (the innermost), else null. Lets code
    // that runs inside the modal loop (tests) reach it.
    static platform::ui::Window* open_dialog();

    // --- event handlers ---
    void handle_offline_window_created(platform::ui::Window& window);
    void open_offline_gateway(platform::ui::Window& window);
    void refresh_offline_list(platform::ui::Window& window);
    void submit_offline_download(platform::ui::Window& window);

  private:
    platform::ui::WindowLayout build_layout();

    GatewayState& state_;
    unsigned listings_begun_ = 0;
    unsigned listing_shown_ = 0;  // the number of the listing on show
};

}  // namespace offline
