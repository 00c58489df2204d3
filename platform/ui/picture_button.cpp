/*
 * Draws a button from four pictures, one per ButtonState, and tracks two flags: inside_ (pointer
 * over the button) and held_ (left button pressed on it, mouse captured). Mouse events update the
 * flags, and shown_state derives the state from them and from whether the button is enabled.
 * Painting shows that state's picture, or the normal one when that picture is empty. A release
 * inside the button or an accessible click sends wxEVT_BUTTON. PictureButton forwards each call to
 * the widget on the window thread.
 */
#include "platform/ui/picture_button.h"

#include <wx/dcbuffer.h>

#include "platform/ui/accessible.h"
#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {
// The enumerator's value is used directly as the index into pictures_.
std::size_t slot(ButtonState state) {
    return static_cast<std::size_t>(state);
}
}  // namespace

PictureButtonWidget::PictureButtonWidget(wxWindow* parent, const ControlLayout& layout)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
               wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      tab_stop_(layout.state.tab_stop) {
    pictures_[slot(ButtonState::normal)] = layout.pictures.normal;
    pictures_[slot(ButtonState::hot)] = layout.pictures.hot;
    pictures_[slot(ButtonState::pressed)] = layout.pictures.pressed;
    pictures_[slot(ButtonState::disabled)] = layout.pictures.disabled;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PictureButtonWidget::on_paint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { pointer_inside(true); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { pointer_inside(false); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { button_down(); });
    // A fast second click arrives as LEFT_DCLICK instead of LEFT_DOWN, so it is bound too so that
    // the press is not lost.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { button_down(); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { button_up(); });
    Bind(wxEVT_MOTION, &PictureButtonWidget::on_motion, this);
    // Losing the capture drops the hold without clicking.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        held_ = false;
        Refresh();
    });
    // Named by the caption its pictures show; clicked from the bus as by
    // the pointer.
    expose_control(this, AccessibleRole::push_button, to_wx(layout.text));
    // An accessible click skips the pressed look and sends the button event directly.
    set_accessible_click(this, [this] { click(); });
}

void PictureButtonWidget::set_picture(ButtonState state, const Picture& picture) {
    pictures_[slot(state)] = picture;
    Refresh();
}

const Picture& PictureButtonWidget::picture(ButtonState state) const {
    return pictures_[slot(state)];
}

// Example: held with the pointer dragged off gives hot, and back inside gives pressed; a disabled
// button overrides both.
ButtonState PictureButtonWidget::shown_state() const {
    if (!IsEnabled()) {
        return ButtonState::disabled;
    }
    if (held_ && inside_) {
        return ButtonState::pressed;
    }
    if (inside_ || held_) {
        return ButtonState::hot;
    }
    return ButtonState::normal;
}

const Picture& PictureButtonWidget::shown_picture() const {
    const Picture& own = pictures_[slot(shown_state())];
    // A missing hot, pressed or disabled picture shows the normal one; if that is empty too, only
    // the ground is drawn.
    return own.empty() ? pictures_[slot(ButtonState::normal)] : own;
}

void PictureButtonWidget::pointer_inside(bool inside) {
    // Refreshes only on a real change.
    if (inside_ != inside) {
        inside_ = inside;
        Refresh();
    }
}

void PictureButtonWidget::button_down() {
    if (!IsEnabled()) {
        return;
    }
    held_ = true;
    inside_ = true;
    if (!HasCapture()) {
        // The capture keeps release and motion events coming here after the pointer leaves, so
        // button_up and on_motion still see them.
        CaptureMouse();
    }
    Refresh();
}

void PictureButtonWidget::button_up() {
    // A release with no hold active does nothing: the press started elsewhere, or was cancelled by
    // capture loss or by disabling.
    if (!held_) {
        return;
    }
    held_ = false;
    if (HasCapture()) {
        ReleaseMouse();
    }
    Refresh();
    // Clicks only when released over the button; dragging off before letting go cancels the click.
    if (inside_) {
        click();
    }
}

void PictureButtonWidget::click() {
    if (!IsEnabled()) {
        return;
    }
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void PictureButtonWidget::on_motion(wxMouseEvent& event) {
    if (held_) {
        // Only while the button is held does motion decide inside_; otherwise enter and leave
        // events do. Skip passes the motion on to other handlers.
        pointer_inside(GetClientRect().Contains(event.GetPosition()));
    }
    event.Skip();
}

bool PictureButtonWidget::Enable(bool enable) {
    // Disabling clears both flags and releases the capture, so a button disabled mid-press neither
    // stays pressed nor clicks on the later release.
    const bool changed = wxWindow::Enable(enable);
    if (!enable) {
        held_ = false;
        inside_ = false;
        if (HasCapture()) {
            ReleaseMouse();
        }
    }
    Refresh();
    return changed;
}

void PictureButtonWidget::draw(wxDC& dc) const {
    dc.SetBackground(wxBrush(ground_colour(this)));
    dc.Clear();
    const Picture& picture = shown_picture();
    if (!picture.empty()) {
        dc.DrawBitmap(wxBitmap(picture.image()), 0, 0);
    }
}

wxImage PictureButtonWidget::render() const {
    // Uses the same draw routine as painting, at the client size, so the result matches the
    // screen.
    return draw_into_image(GetClientSize(), [this](wxDC& dc) { draw(dc); });
}

void PictureButtonWidget::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

}  // namespace detail

namespace {
detail::PictureButtonWidget* button_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::PictureButtonWidget>() : nullptr;
}
}  // namespace

void PictureButton::set_pictures(const ButtonPictures& pictures) const {
    call_on_window_thread([&] {
        if (auto* w = button_widget(ref_)) {
            // Each call refreshes, but refreshes are only queued, so repainting happens after all
            // four pictures are set.
            w->set_picture(ButtonState::normal, pictures.normal);
            w->set_picture(ButtonState::hot, pictures.hot);
            w->set_picture(ButtonState::pressed, pictures.pressed);
            w->set_picture(ButtonState::disabled, pictures.disabled);
        }
    });
}

void PictureButton::set_picture(ButtonState state, const Picture& picture) const {
    call_on_window_thread([&] {
        if (auto* w = button_widget(ref_)) {
            w->set_picture(state, picture);
        }
    });
}

Picture PictureButton::picture(ButtonState state) const {
    return call_on_window_thread([&] {
        auto* w = button_widget(ref_);
        return w ? w->picture(state) : Picture();
    });
}

ButtonState PictureButton::shown_state() const {
    return call_on_window_thread([&] {
        auto* w = button_widget(ref_);
        return w ? w->shown_state() : ButtonState::normal;
    });
}

Picture PictureButton::render() const {
    return call_on_window_thread([&] {
        auto* w = button_widget(ref_);
        // The image is copied into a Picture inside the window-thread call, so the result can be
        // handed to other threads.
        return w ? Picture(w->render()) : Picture();
    });
}

}  // namespace platform::ui
