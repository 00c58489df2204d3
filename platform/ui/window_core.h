#pragma once
// The state behind a Window (private). Window thread only. The toolkit's
// event bindings hold it by weak reference; the Window object holds it.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/layout.h"

namespace platform::ui {
class Window;
}

namespace platform::ui::detail {

class WindowTimer;

struct WindowCore : std::enable_shared_from_this<WindowCore> {
    wxTopLevelWindow* top = nullptr;
    wxDialog* dialog = nullptr;  // set for modal dialogs
    wxPanel* root = nullptr;     // the client area
    bool alive = false;          // the toolkit window exists
    bool ended = false;          // closed, or the modal dialog ended
    bool in_modal_loop = false;
    int modal_result = 0;
    Window* owner = nullptr;  // the Window object, while it lives

    std::map<std::string, std::shared_ptr<ControlRef>, std::less<>> controls;
    std::map<std::string, WindowHandler, std::less<>> click_handlers;
    CloseHandler on_close;
    ToolHandler on_tool;
    std::map<std::string, std::unique_ptr<WindowTimer>, std::less<>> timers;

    static std::shared_ptr<WindowCore> build(const WindowLayout& layout, bool modal,
                                             wxWindow* parent);

    std::shared_ptr<ControlRef> find(std::string_view name, ControlKind kind) const;
    // Clicks and close requests come inside the toolkit's handling of an
    // event or of a request of the accessibility bus; their handlers run
    // after it (run_after_event), while the window is still open.
    void fire_click(const std::string& name);
    void fire_tool(const std::string& caption);
    void fire_close();
    void fire_timer(const std::string& name);
    // Ends the window: a modal dialog ends its loop with `code`, a top-level
    // window is destroyed.
    void finish(int code);
    // Destroys the toolkit window (when it still exists).
    void destroy();

  private:
    void after_event(std::function<void(WindowCore&)> step);
    void forget_controls();
};

// The window a message box belongs to: the innermost running modal dialog,
// else the active top-level window, else none.
wxWindow* message_parent();

}  // namespace platform::ui::detail
