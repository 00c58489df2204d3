/*
 * Shows one Picture on a panel. The widget keeps the Picture plus a bitmap converted from it once
 * per change, and paints the ground colour and then the bitmap at the origin. PictureBox forwards
 * to the widget on the window thread and does nothing, or returns an empty picture, when its
 * reference does not resolve to this widget.
 */
#include "platform/ui/picture_box.h"

#include <wx/dcbuffer.h>

#include "platform/ui/control_ref.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

PictureBoxWidget::PictureBoxWidget(wxWindow* parent, const ControlLayout& layout)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
              wxTAB_TRAVERSAL | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      tab_stop_(layout.state.tab_stop) {
    // Leaves all background painting to on_paint, which clears with the ground colour through a
    // buffered DC.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PictureBoxWidget::on_paint, this);
    set_picture(layout.picture);
}

void PictureBoxWidget::set_picture(const Picture& picture) {
    picture_ = picture;
    bitmap_ = picture.empty() ? wxBitmap() : wxBitmap(picture.image());
    Refresh();
}

void PictureBoxWidget::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(ground_colour(this)));
    dc.Clear();
    if (bitmap_.IsOk()) {
        dc.DrawBitmap(bitmap_, 0, 0);
    }
}

}  // namespace detail

namespace {
detail::PictureBoxWidget* box_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::PictureBoxWidget>() : nullptr;
}
}  // namespace

void PictureBox::set_picture(const Picture& picture) const {
    call_on_window_thread([&] {
        if (auto* w = box_widget(ref_)) {
            w->set_picture(picture);
        }
    });
}

Picture PictureBox::picture() const {
    return call_on_window_thread([&] {
        auto* w = box_widget(ref_);
        return w ? w->picture() : Picture();
    });
}

}  // namespace platform::ui
