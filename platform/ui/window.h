#pragma once
// A window or modal dialog built from a WindowLayout. Window thread for the
// handlers; the methods may be called from any thread (marshalled).
//
// Lifetime: the Window object owns the toolkit window. Closing it (the close
// box accepted, or close()) destroys the toolkit window at once for the
// user, while the Window object stays valid and reports is_open() false.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/check_box.h"
#include "platform/ui/control.h"
#include "platform/ui/edit_box.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hyperlink.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "platform/ui/list_box.h"
#include "platform/ui/list_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/picture_button.h"
#include "platform/ui/push_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/tool_bar.h"

class wxWindow;

namespace platform::ui {

class CanvasControl;

namespace detail {
struct WindowCore;
}

class Window {
  public:
    // Builds a top-level window, runs its created handler and shows it when
    // the table says visible. nullptr for a table that validate_layout
    // refuses or when the layer is not running.
    static std::unique_ptr<Window> open(const WindowLayout& layout);

    // Builds a dialog, runs its created handler and shows it modally: every
    // other window of the program takes no input until it ends. Returns the
    // code given to end_modal, 0 when it was closed by its close box, and
    // -1 for a refused table.
    static int run_modal(const WindowLayout& layout, const Window* owner = nullptr);

    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool is_open() const;
    bool is_modal() const;

    void show() const;
    void hide() const;
    bool visible() const;
    void set_caption(std::string_view caption) const;
    std::string caption() const;
    // The client area's size (where the controls lie).
    Rect client_area() const;

    // As if the user pressed the close box: asks the close handler; returns
    // whether the window closed. (A close request's handler, like a click's,
    // runs after the event that brought it; this call dispatches events
    // until it has.)
    bool request_close() const;
    // Closes without asking (a modal dialog ends with code 0).
    void close() const;
    // Ends a modal dialog with `code` once the running handler returns.
    void end_modal(int code) const;

    // Controls by their GBK names. A name that is missing, or that names a
    // control of another kind, gives a handle that is not valid.
    Control control(std::string_view name) const;
    Label label(std::string_view name) const;
    PushButton push_button(std::string_view name) const;
    PictureButton picture_button(std::string_view name) const;
    EditBox edit_box(std::string_view name) const;
    CheckBox check_box(std::string_view name) const;
    Hyperlink hyperlink(std::string_view name) const;
    PictureBox picture_box(std::string_view name) const;
    GroupBox group_box(std::string_view name) const;
    ListBox list_box(std::string_view name) const;
    ListView list_view(std::string_view name) const;
    ToolBar tool_bar(std::string_view name) const;
    StatusBar status_bar(std::string_view name) const;
    // The canvas control (the toolkit's own object). Window thread only.
    CanvasControl* canvas(std::string_view name) const;

    // Handlers may also be set or replaced after the window is built.
    void set_click_handler(std::string_view control_name, WindowHandler handler) const;
    void set_close_handler(CloseHandler handler) const;
    void set_tool_handler(ToolHandler handler) const;

    // Window timers: tick on the window thread while it dispatches events,
    // until stopped or the window closes. Starting a running name restarts it.
    void start_timer(std::string_view name, std::chrono::milliseconds period,
                     WindowHandler on_tick) const;
    void stop_timer(std::string_view name) const;
    bool timer_running(std::string_view name) const;

    // What the client area shows now: the toolkit draws it with all its
    // controls into a picture (as on the screen, without what may cover the
    // window there). Empty when the window is not shown.
    Picture capture() const;

    // The toolkit's top-level window. Window thread only.
    wxWindow* wx_window() const;

  private:
    explicit Window(std::shared_ptr<detail::WindowCore> core);
    template <class Handle>
    Handle find_handle(std::string_view name, ControlKind kind) const;
    std::shared_ptr<detail::WindowCore> core_;

    friend struct detail::WindowCore;
};

}  // namespace platform::ui
