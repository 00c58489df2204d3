/*
 * Builds and runs top-level windows from a WindowLayout and exposes them through Window, a handle
 * whose calls marshal to the window thread. WindowCore holds the toolkit windows, each named
 * control's ControlRef, the handlers and the timers, and it is shared between the Window and the
 * toolkit's event bindings. The bindings capture it weakly, so they do nothing once it is gone.
 * Clicks, tool clicks and close requests are deferred through after_event, so their handlers run
 * after the toolkit event and only while the window has an owner and is open. finish ends a
 * dialog's modal loop or destroys a frame, and destroy marks the controls dead before the toolkit
 * deletes the windows.
 */
#include "platform/ui/window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "platform/ui/accessible.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_dispatch.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/skin.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_core.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {

// Innermost last: the modal dialogs whose loops run now.
std::vector<wxWindow*>& modal_stack() {
    // run_modal pushes and pops entries around ShowModal, and message_parent reads the innermost
    // one.
    static std::vector<wxWindow*> stack;
    return stack;
}

wxColour to_colour(Colour c) {
    return wxColour(c.red, c.green, c.blue);
}

// Neither style has a resize border or a maximize box, so windows keep the size the layout gives
// them; only frames can be minimised.
constexpr long frame_style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX;
constexpr long dialog_style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

wxWindow* create_widget(wxWindow* parent, const ControlLayout& layout) {
    // Widgets are created at the origin; build then places and sizes each one with SetSize.
    const wxPoint origin(0, 0);
    const wxSize size(layout.width, layout.height);
    switch (layout.kind) {
        case ControlKind::label:
            return new LabelWidget(parent, layout);
        case ControlKind::push_button:
            return new wxButton(parent, wxID_ANY, to_wx(layout.text), origin, size);
        case ControlKind::picture_button:
            return new PictureButtonWidget(parent, layout);
        case ControlKind::edit_box:
            return new EditWidget(parent, layout);
        case ControlKind::check_box:
            return new wxCheckBox(parent, wxID_ANY, to_wx(layout.text), origin, size);
        case ControlKind::hyperlink:
            return new wxGenericHyperlinkCtrl(parent, wxID_ANY, to_wx(layout.text),
                                              to_wx(layout.url), origin, size,
                                              wxNO_BORDER | wxHL_ALIGN_LEFT);
        case ControlKind::picture_box:
            return new PictureBoxWidget(parent, layout);
        case ControlKind::group_box:
            return new GroupBoxWidget(parent, layout);
        case ControlKind::list_box:
            return new wxListBox(parent, wxID_ANY, origin, size, 0, nullptr, wxLB_SINGLE);
        case ControlKind::list_view:
            return new ReportListWidget(parent, layout);
        case ControlKind::tool_bar:
            return new ToolBarWidget(parent, layout);
        case ControlKind::status_bar:
            return new StatusBarWidget(parent, layout);
        case ControlKind::canvas:
            return new CanvasControl(parent, origin, size);
    }
    // Reached only for a value outside the listed kinds.
    return nullptr;
}

// Text that the layer keeps as given, for kinds whose toolkit control shows
// it changed ("\r\n" as "\n", "&" as a mnemonic).
bool keeps_text(ControlKind kind) {
    // For these kinds the given text is stored in ControlRef::text, so it can be read back
    // unchanged.
    return kind == ControlKind::push_button || kind == ControlKind::check_box ||
           kind == ControlKind::hyperlink || kind == ControlKind::group_box ||
           kind == ControlKind::picture_button;
}

}  // namespace

class WindowTimer : public wxTimer {
  public:
    // The timer holds the core weakly, so a tick after the core is gone does nothing.
    WindowTimer(std::weak_ptr<WindowCore> core, std::string name, WindowHandler on_tick)
        : core_(std::move(core)), name_(std::move(name)), on_tick_(std::move(on_tick)) {}
    const WindowHandler& handler() const { return on_tick_; }
    void Notify() override {
        if (auto core = core_.lock()) {
            core->fire_timer(name_);
        }
    }

  private:
    std::weak_ptr<WindowCore> core_;
    std::string name_;
    WindowHandler on_tick_;
};

std::shared_ptr<WindowCore> WindowCore::build(const WindowLayout& layout, bool modal,
                                              wxWindow* parent) {
    // A layout that the validation rejects yields null, and no toolkit window is created.
    if (!validate_layout(layout).ok()) {
        return nullptr;
    }
    auto core = std::make_shared<WindowCore>();
    const wxPoint position =
        layout.position ? wxPoint(layout.position->x, layout.position->y) : wxDefaultPosition;
    if (modal) {
        core->dialog = new wxDialog(parent, wxID_ANY, to_wx(layout.caption), position,
                                    wxDefaultSize, dialog_style);
        core->top = core->dialog;
    } else {
        core->top = new wxFrame(nullptr, wxID_ANY, to_wx(layout.caption), position, wxDefaultSize,
                                frame_style);
    }
    apply_program_icon(core->top);
    // The layout gives the outer size; the frame allowances are taken off to get the client area,
    // clamped at zero, so a width smaller than its allowance gives a client width of 0.
    const wxSize client(std::max(0, layout.width - frame_allowance_width),
                        std::max(0, layout.height - frame_allowance_height));
    core->top->SetClientSize(client);
    // An explicit position is kept. Otherwise a modal dialog with a parent is centred on that
    // parent, and any other window on the screen.
    if (!layout.position) {
        if (modal && parent) {
            core->top->CentreOnParent();
        } else {
            core->top->CentreOnScreen();
        }
    }
    // Controls without a parent go on this panel, which fills the client area and paints the
    // ground colour; wxTAB_TRAVERSAL moves keyboard focus among them.
    core->root = new wxPanel(core->top, wxID_ANY, wxPoint(0, 0), client, wxTAB_TRAVERSAL);
    paint_own_ground(core->root);
    core->alive = true;
    core->on_close = layout.on_close_request;
    core->on_tool = layout.on_tool_click;

    // Bindings capture this weak pointer rather than the core, so the toolkit's handlers hold no
    // strong reference.
    const std::weak_ptr<WindowCore> weak = core;
    wxTopLevelWindow* top = core->top;
    top->Bind(wxEVT_CLOSE_WINDOW, [weak](wxCloseEvent& event) {
        auto self = weak.lock();
        if (!self) {
            event.Skip();
            return;
        }
        // A vetoable close is refused for now when there is a close handler and a live Window
        // owner; fire_close then finishes the window once the handler agrees. A forced close, or
        // one with no handler or owner, finishes at once.
        if (self->on_close && event.CanVeto() && self->owner) {
            // Closed, or not, once the handler has answered.
            event.Veto();
            self->fire_close();
            return;
        }
        self->finish(0);
    });
    if (modal) {
        // Escape is the close box of a dialog. (The toolkit's own dialogs
        // take it for a press of their Cancel or OK button, which the
        // layer's tables do not have.)
        top->Bind(wxEVT_CHAR_HOOK, [top](wxKeyEvent& event) {
            // Only a plain Escape closes; with modifiers the key goes on to the focused control.
            // Close(false) takes the vetoable path of the close binding above.
            if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
                top->Close(false);
                return;
            }
            event.Skip();
        });
    }
    top->Bind(wxEVT_DESTROY, [weak, top](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events propagate up from children, so only the window's own destruction counts
        // here.
        if (event.GetEventObject() != top) {
            return;
        }
        if (auto self = weak.lock()) {
            // The toolkit is deleting the window without going through destroy, so the core is
            // marked dead and ended, and its timers and controls are dropped.
            self->alive = false;
            self->ended = true;
            self->timers.clear();
            self->forget_controls();
        }
    });

    for (const ControlLayout& control : layout.controls) {
        // Parents are looked up among the controls already built, so a child must come after its
        // parent in layout.controls.
        wxWindow* holder = core->root;
        if (!control.parent.empty()) {
            holder = core->controls.find(control.parent)->second->widget;
        }
        wxWindow* widget = create_widget(holder, control);
        if (control.kind == ControlKind::status_bar) {
            // A status bar ignores its layout rectangle and spans the bottom of the client area,
            // at least 20 pixels high. For example, a 300-pixel-high client and a best height of
            // 18 put it at y 280 with a height of 20.
            const int height = std::max(20, widget->GetBestSize().GetHeight());
            widget->SetSize(0, client.GetHeight() - height, client.GetWidth(), height);
        } else {
            // wxSIZE_ALLOW_MINUS_ONE makes -1 a literal coordinate or size rather than "keep the
            // current one".
            widget->SetSize(control.x, control.y, control.width, control.height,
                            wxSIZE_ALLOW_MINUS_ONE);
        }
        if (control.state.text_colour) {
            widget->SetForegroundColour(to_colour(*control.state.text_colour));
        }
        if (control.state.back_colour) {
            widget->SetBackgroundColour(to_colour(*control.state.back_colour));
        }
        if (control.state.disabled) {
            widget->Enable(false);
        }
        if (control.state.hidden) {
            widget->Hide();
        }

        // Control handles made from this ref share it, and alive tells them whether the widget
        // still exists.
        auto ref = std::make_shared<ControlRef>();
        ref->kind = control.kind;
        ref->name = control.name;
        ref->widget = widget;
        ref->alive = true;
        ref->window = core;
        if (keeps_text(control.kind)) {
            ref->text = control.text;
        }
        core->controls.emplace(control.name, ref);
        if (control.on_click) {
            core->click_handlers[control.name] = control.on_click;
        }

        const std::weak_ptr<ControlRef> weak_ref = ref;
        // Clears alive when the toolkit destroys the widget by itself, for example together with
        // its parent; events from the widget's children are filtered out.
        widget->Bind(wxEVT_DESTROY, [weak_ref, widget](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() != widget) {
                return;
            }
            if (auto r = weak_ref.lock()) {
                r->alive = false;
            }
        });
        // Copied so that each binding below holds its own name.
        const std::string name = control.name;
        switch (control.kind) {
            case ControlKind::push_button:
            case ControlKind::picture_button:
                // Button and check box events only queue the click by name. The handler is looked
                // up when the step runs, so a later set_click_handler takes effect.
                widget->Bind(wxEVT_BUTTON, [weak, name](wxCommandEvent&) {
                    if (auto self = weak.lock()) {
                        self->fire_click(name);
                    }
                });
                break;
            case ControlKind::check_box:
                widget->Bind(wxEVT_CHECKBOX, [weak, name](wxCommandEvent&) {
                    if (auto self = weak.lock()) {
                        self->fire_click(name);
                    }
                });
                break;
            case ControlKind::hyperlink:
                // Not skipped: the toolkit would open the address itself.
                widget->Bind(wxEVT_HYPERLINK, [weak, name](wxHyperlinkEvent&) {
                    if (auto self = weak.lock()) {
                        self->fire_click(name);
                    }
                });
                break;
            case ControlKind::tool_bar: {
                auto* bar = static_cast<ToolBarWidget*>(widget);
                // The event's tool id is mapped back to its caption, and an id the bar does not
                // know is dropped.
                widget->Bind(wxEVT_TOOL, [weak, bar](wxCommandEvent& event) {
                    const std::string* caption = bar->caption_of(event.GetId());
                    auto self = weak.lock();
                    if (self && caption) {
                        self->fire_tool(*caption);
                    }
                });
                break;
            }
            default:
                break;
        }
    }

    // A control laid over the lower part of a toolbar (later controls lie
    // above earlier ones) leaves the buttons the band above it.
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const ControlLayout& bar = layout.controls[i];
        if (bar.kind != ControlKind::tool_bar) {
            continue;
        }
        int covered = 0;
        for (std::size_t k = i + 1; k < layout.controls.size(); ++k) {
            const ControlLayout& over = layout.controls[k];
            // beside is true when the other control lies wholly to the left or right of the bar.
            // The bar counts as covered by a later control that has the same parent, is not a
            // status bar, overlaps it horizontally and has its top strictly inside the bar. For
            // example, a bar at y 0 with height 40 and a control at y 30 give covered 10.
            const bool beside = over.x + over.width <= bar.x || over.x >= bar.x + bar.width;
            if (over.parent == bar.parent && over.kind != ControlKind::status_bar && !beside &&
                over.y > bar.y && over.y < bar.y + bar.height) {
                covered = std::max(covered, bar.y + bar.height - over.y);
            }
        }
        // Every bar gets a call, with 0 when nothing covers it.
        core->controls.find(bar.name)->second->as<ToolBarWidget>()->fit_buttons_above(covered);
    }

    for (const ControlLayout& control : layout.controls) {
        // This runs after all controls exist, because a label may be listed before or after the
        // control it labels.
        if (!control.labelled_by.empty()) {
            relate_label(core->controls.find(control.labelled_by)->second->widget,
                         core->controls.find(control.name)->second->widget);
        }
    }

    for (const TimerLayout& timer : layout.timers) {
        auto t = std::make_unique<WindowTimer>(weak, timer.name, timer.on_tick);
        // A period of 0 ms or less starts at 1 ms.
        t->Start(static_cast<int>(std::max<std::int64_t>(1, timer.period.count())));
        core->timers[timer.name] = std::move(t);
    }
    return core;
}

std::shared_ptr<ControlRef> WindowCore::find(std::string_view name, ControlKind kind) const {
    const auto it = controls.find(name);
    // A dead control, or one of another kind, counts as absent, so asking for a label by a push
    // button's name gives null.
    if (it == controls.end() || !it->second->alive || it->second->kind != kind) {
        return nullptr;
    }
    return it->second;
}

void WindowCore::after_event(std::function<void(WindowCore&)> step) {
    // run_after_event runs the step after the current event, and until then the core is held only
    // weakly.
    run_after_event([weak = weak_from_this(), step = std::move(step)] {
        // Kept while the step runs: a handler may close the window.
        const auto self = weak.lock();
        // The step is skipped when the Window handle is gone, the window is destroyed or a dialog
        // has finished, so no handler runs against a closed window.
        if (self && self->owner && self->alive && !self->ended) {
            step(*self);
        }
    });
}

void WindowCore::fire_click(const std::string& name) {
    after_event([name](WindowCore& self) {
        const auto it = self.click_handlers.find(name);
        if (it != self.click_handlers.end() && it->second) {
            // Copied before the call, so a handler that replaces its own entry in click_handlers
            // does not destroy the function while it runs.
            const WindowHandler handler = it->second;
            handler(*self.owner);
        }
    });
}

void WindowCore::fire_tool(const std::string& caption) {
    after_event([caption](WindowCore& self) {
        if (self.on_tool) {
            const ToolHandler handler = self.on_tool;
            handler(*self.owner, caption);
        }
    });
}

void WindowCore::fire_close() {
    after_event([](WindowCore& self) {
        const CloseHandler handler = self.on_close;
        // With no handler the window closes. Otherwise the handler's answer decides, and true
        // finishes with code 0.
        if (!handler || handler(*self.owner)) {
            self.finish(0);
        }
    });
}

void WindowCore::fire_timer(const std::string& name) {
    const auto it = timers.find(name);
    // Runs directly from the timer's Notify rather than deferred, and only while a Window owns the
    // core.
    if (it == timers.end() || !it->second->handler() || !owner) {
        return;
    }
    const WindowHandler handler = it->second->handler();
    // Keeps the core alive through the handler even if the handler destroys the Window.
    const auto keep = shared_from_this();
    handler(*owner);
}

void WindowCore::finish(int code) {
    if (!alive || ended) {
        return;
    }
    // A dialog is not destroyed here. It records the code, stops its timers and ends the modal
    // loop if one runs; run_modal then returns the code, and its Window's destructor destroys the
    // dialog.
    if (dialog) {
        ended = true;
        modal_result = code;
        for (auto& [name, timer] : timers) {
            timer->Stop();
        }
        if (in_modal_loop) {
            dialog->EndModal(code);
        }
        return;
    }
    // A frame is destroyed at once.
    destroy();
}

void WindowCore::destroy() {
    if (!alive) {
        return;
    }
    // Marked before Destroy, so anything the toolkit calls during it sees a dead core.
    alive = false;
    ended = true;
    // Clearing the map deletes the timers, and deleting a wxTimer stops it.
    timers.clear();
    forget_controls();
    top->Destroy();
    // The toolkit deletes the window in idle time: make sure it comes.
    wxWakeUpIdle();
}

void WindowCore::forget_controls() {
    for (auto& [name, ref] : controls) {
        ref->alive = false;
    }
}

wxWindow* message_parent() {
    // The innermost running dialog comes first. Otherwise it is the active window's top-level
    // parent, or null when no window of the program is active.
    if (!modal_stack().empty()) {
        return modal_stack().back();
    }
    wxWindow* active = wxGetActiveWindow();
    if (active) {
        return wxGetTopLevelParent(active);
    }
    return nullptr;
}

void paint_own_ground(wxWindow* area) {
    // wxBG_STYLE_PAINT leaves all background drawing to the paint handler. The handler fills with
    // the area's current back colour, so a later SetBackgroundColour shows at the next paint.
    area->SetBackgroundStyle(wxBG_STYLE_PAINT);
    area->Bind(wxEVT_PAINT, [area](wxPaintEvent&) {
        wxPaintDC dc(area);
        dc.SetBackground(wxBrush(area->GetBackgroundColour()));
        dc.Clear();
    });
}

Picture capture_area(wxTopLevelWindow* top, wxWindow* area) {
    if (top == nullptr || area == nullptr || !top->IsShown()) {
        return Picture();
    }
    const wxSize size = area->GetSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        return Picture();
    }
    // What is still pending (a style after a state change, sizes and places
    // of a window just shown or a control just moved) the toolkit settles
    // in the window's next frame: wait for it. Then the toolkit draws the
    // area with all its controls into a picture of ours, as it draws them on
    // the screen.
    GtkWidget* top_widget = top->GetHandle();
    // Waits up to ten seconds for the frame clock's after-paint signal; on a timeout the capture
    // just goes ahead.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(top_widget)) {
        bool painted = false;
        const gulong handler = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
        gtk_widget_queue_draw(top_widget);
        (void)run_events_until([&painted] { return painted; }, std::chrono::seconds(10));
        g_signal_handler_disconnect(clock, handler);
    }
    run_pending_events();
    // Applies any size and place changes still queued before drawing.
    gtk_container_check_resize(GTK_CONTAINER(top_widget));
    wxBitmap bitmap(size);
    {
        wxMemoryDC memory(bitmap);
        wxGraphicsContext* context = memory.GetGraphicsContext();
        void* cairo = context ? context->GetNativeContext() : nullptr;
        // Without a cairo context there is nothing to draw into, so the result is empty.
        if (!cairo) {
            return Picture();
        }
        // Draws the area's GTK widget, with all its children, into the bitmap, whatever covers the
        // area on the screen.
        gtk_widget_draw(area->GetHandle(), static_cast<cairo_t*>(cairo));
    }
    return Picture(bitmap.ConvertToImage());
}

}  // namespace detail

using detail::WindowCore;

Window::Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {
    // The core points back at its Window so that handlers get the Window as their argument; the
    // destructor clears the pointer.
    core_->owner = this;
}

Window::~Window() {
    call_on_window_thread([this] {
        core_->owner = nullptr;
        // A dialog whose loop still runs is not destroyed under the loop. With owner null,
        // after_event steps and timer ticks skip it.
        if (!core_->in_modal_loop) {
            core_->destroy();
        }
    });
}

std::unique_ptr<Window> Window::open(const WindowLayout& layout) {
    return call_on_window_thread([&layout]() -> std::unique_ptr<Window> {
        auto core = WindowCore::build(layout, false, nullptr);
        if (!core) {
            return nullptr;
        }
        std::unique_ptr<Window> window(new Window(core));
        // The skin is applied before on_created runs and before the window is shown.
        apply_current_skin(core->top);
        if (layout.on_created) {
            layout.on_created(*window);
        }
        // on_created may have closed the window, so it is shown only if it is still alive and the
        // layout asks for it.
        if (core->alive && layout.visible) {
            core->top->Show();
        }
        return window;
    });
}

int Window::run_modal(const WindowLayout& layout, const Window* owner) {
    return call_on_window_thread([&layout, owner]() -> int {
        wxWindow* parent = nullptr;
        // An owner that is already closed gives no parent, so the dialog is centred on the screen.
        if (owner && owner->core_->alive) {
            parent = owner->core_->top;
        }
        auto core = WindowCore::build(layout, true, parent);
        if (!core) {
            // -1 stands for a rejected layout. A dialog that closes normally returns the code
            // given to finish, which is 0 for the close box.
            return -1;
        }
        Window window(core);
        apply_current_skin(core->top);
        if (layout.on_created) {
            layout.on_created(window);
        }
        // on_created may already have ended the dialog; then no loop runs and the recorded code is
        // returned.
        if (core->alive && !core->ended) {
            detail::modal_stack().push_back(core->dialog);
            core->in_modal_loop = true;
            // Every other window takes no input while the dialog runs (the
            // toolkit's own grab stops the pointer and keyboard only).
            const wxWindowDisabler others(core->dialog);
            core->dialog->ShowModal();
            core->in_modal_loop = false;
            detail::modal_stack().pop_back();
        }
        return core->modal_result;
    });
}

bool Window::is_open() const {
    return call_on_window_thread([this] { return core_->alive && !core_->ended; });
}

bool Window::is_modal() const {
    return call_on_window_thread([this] { return core_->dialog != nullptr; });
}

void Window::show() const {
    call_on_window_thread([this] {
        if (core_->alive) {
            core_->top->Show();
        }
    });
}

void Window::hide() const {
    call_on_window_thread([this] {
        if (core_->alive) {
            core_->top->Hide();
        }
    });
}

bool Window::visible() const {
    return call_on_window_thread([this] { return core_->alive && core_->top->IsShown(); });
}

void Window::set_caption(std::string_view caption) const {
    call_on_window_thread([this, caption] {
        if (core_->alive) {
            core_->top->SetTitle(detail::to_wx(caption));
        }
    });
}

std::string Window::caption() const {
    return call_on_window_thread(
        [this] { return core_->alive ? detail::from_wx(core_->top->GetTitle()) : std::string(); });
}

Rect Window::client_area() const {
    return call_on_window_thread([this] {
        if (!core_->alive) {
            return Rect{};
        }
        const wxSize size = core_->root->GetSize();
        return Rect{0, 0, size.GetWidth(), size.GetHeight()};
    });
}

bool Window::request_close() const {
    return call_on_window_thread([this] {
        if (!core_->alive || core_->ended) {
            return false;
        }
        // Close(false) is vetoable, so the request takes the close handler's path, as the close
        // box does.
        core_->top->Close(false);
        // The close handler runs after the request, as for the close box.
        detail::run_queued_activations();
        // True only if the window closed within this call; a handler that refuses leaves the
        // window open and the result false.
        return !core_->alive || core_->ended;
    });
}

void Window::close() const {
    // Goes straight to finish and bypasses the close handler.
    call_on_window_thread([this] { core_->finish(0); });
}

void Window::end_modal(int code) const {
    call_on_window_thread([this, code] { core_->finish(code); });
}

Control Window::control(std::string_view name) const {
    return call_on_window_thread([&] {
        // Unlike find_handle, this lookup accepts a control of any kind.
        const auto it = core_->controls.find(name);
        if (it == core_->controls.end() || !it->second->alive) {
            return Control();
        }
        return Control(it->second);
    });
}

template <class Handle>
Handle Window::find_handle(std::string_view name, ControlKind kind) const {
    return call_on_window_thread([&] {
        auto ref = core_->find(name, kind);
        // An empty handle when the name is unknown, dead or of another kind.
        return ref ? Handle(ref) : Handle();
    });
}

Label Window::label(std::string_view name) const {
    return find_handle<Label>(name, ControlKind::label);
}
PushButton Window::push_button(std::string_view name) const {
    return find_handle<PushButton>(name, ControlKind::push_button);
}
PictureButton Window::picture_button(std::string_view name) const {
    return find_handle<PictureButton>(name, ControlKind::picture_button);
}
EditBox Window::edit_box(std::string_view name) const {
    return find_handle<EditBox>(name, ControlKind::edit_box);
}
CheckBox Window::check_box(std::string_view name) const {
    return find_handle<CheckBox>(name, ControlKind::check_box);
}
Hyperlink Window::hyperlink(std::string_view name) const {
    return find_handle<Hyperlink>(name, ControlKind::hyperlink);
}
PictureBox Window::picture_box(std::string_view name) const {
    return find_handle<PictureBox>(name, ControlKind::picture_box);
}
GroupBox Window::group_box(std::string_view name) const {
    return find_handle<GroupBox>(name, ControlKind::group_box);
}
ListBox Window::list_box(std::string_view name) const {
    return find_handle<ListBox>(name, ControlKind::list_box);
}
ListView Window::list_view(std::string_view name) const {
    return find_handle<ListView>(name, ControlKind::list_view);
}
ToolBar Window::tool_bar(std::string_view name) const {
    return find_handle<ToolBar>(name, ControlKind::tool_bar);
}
StatusBar Window::status_bar(std::string_view name) const {
    return find_handle<StatusBar>(name, ControlKind::status_bar);
}

CanvasControl* Window::canvas(std::string_view name) const {
    // Unlike the other lookups, this one runs on the calling thread and returns a raw pointer.
    auto ref = core_->find(name, ControlKind::canvas);
    return ref ? ref->as<CanvasControl>() : nullptr;
}

void Window::set_click_handler(std::string_view control_name, WindowHandler handler) const {
    // Stored by name even when no such control exists; fire_click looks it up at click time.
    call_on_window_thread([&] { core_->click_handlers[std::string(control_name)] = handler; });
}

void Window::set_close_handler(CloseHandler handler) const {
    call_on_window_thread([&] { core_->on_close = handler; });
}

void Window::set_tool_handler(ToolHandler handler) const {
    call_on_window_thread([&] { core_->on_tool = handler; });
}

void Window::start_timer(std::string_view name, std::chrono::milliseconds period,
                         WindowHandler on_tick) const {
    call_on_window_thread([&] {
        if (!core_->alive || core_->ended) {
            return;
        }
        // A timer already running under the same name is replaced, and deleting the old one stops
        // it.
        auto timer = std::make_unique<detail::WindowTimer>(core_, std::string(name), on_tick);
        timer->Start(static_cast<int>(std::max<std::int64_t>(1, period.count())));
        core_->timers[std::string(name)] = std::move(timer);
    });
}

void Window::stop_timer(std::string_view name) const {
    call_on_window_thread([&] {
        const auto it = core_->timers.find(name);
        if (it != core_->timers.end()) {
            // Erasing deletes the timer and so stops it; an unknown name is ignored.
            core_->timers.erase(it);
        }
    });
}

bool Window::timer_running(std::string_view name) const {
    return call_on_window_thread([&] {
        const auto it = core_->timers.find(name);
        // A finished dialog's timers stay in the map stopped, so this reports false for them.
        return it != core_->timers.end() && it->second->IsRunning();
    });
}

Picture Window::capture() const {
    return call_on_window_thread([this] {
        if (!core_->alive) {
            return Picture();
        }
        return detail::capture_area(core_->top, core_->root);
    });
}

wxWindow* Window::wx_window() const {
    // Not marshalled; null once the window is destroyed.
    return core_->alive ? core_->top : nullptr;
}

}  // namespace platform::ui
