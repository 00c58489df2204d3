/*
 * Paints a group box by hand on a plain panel. It draws either an etched frame with its caption
 * cut into the top edge, or a two-tone line when the panel is 2 pixels thin or less. The caption
 * is held in caption_; set_caption also renames the accessible object and asks for a repaint.
 * GroupBox::is_rule queries the widget on the window thread and answers false when the handle is
 * empty or the control is gone.
 */
#include "platform/ui/group_box.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "platform/ui/accessible.h"
#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {
// A rule is at most this thin.
constexpr int rule_thickness = 2;
// The caption starts this far from the left edge of the frame.
constexpr int caption_indent = 8;
}  // namespace

GroupBoxWidget::GroupBoxWidget(wxWindow* parent, const ControlLayout& layout)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
              wxTAB_TRAVERSAL | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      caption_(to_wx(layout.text)),
      tab_stop_(layout.state.tab_stop) {
    // Paint-style background: on_paint clears the whole area with the ground colour itself, as the
    // buffered paint DC requires.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &GroupBoxWidget::on_paint, this);
    expose_control(this, AccessibleRole::panel, caption_);
}

void GroupBoxWidget::set_caption(const wxString& caption) {
    caption_ = caption;
    set_accessible_name(this, caption_);
    Refresh();
}

// This uses the outer size. For example, 200×2 and 2×100 are rules, while 200×3 is a frame.
bool GroupBoxWidget::is_rule() const {
    const wxSize size = GetSize();
    return size.GetWidth() <= rule_thickness || size.GetHeight() <= rule_thickness;
}

void GroupBoxWidget::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(ground_colour(this)));
    dc.Clear();
    const wxSize size = GetClientSize();
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT);
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (is_rule()) {
        // An etched line: dark first, light beside it.
        if (w <= rule_thickness && h > w) {
            dc.SetPen(wxPen(shadow));
            dc.DrawLine(0, 0, 0, h);
            dc.SetPen(wxPen(light));
            dc.DrawLine(1, 0, 1, h);
        } else {
            dc.SetPen(wxPen(shadow));
            dc.DrawLine(0, 0, w, 0);
            dc.SetPen(wxPen(light));
            dc.DrawLine(0, 1, w, 1);
        }
        return;
    }
    dc.SetFont(GetFont());
    // With a caption, the frame's top edge drops by half a character height, so the line runs
    // through the middle of the caption text.
    const int top = caption_.empty() ? 0 : dc.GetCharHeight() / 2;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(light));
    // The light rectangle sits one pixel right of and below the dark one. The dark one is drawn
    // second, so it wins where the two overlap.
    dc.DrawRectangle(1, top + 1, w - 1, h - top - 1);
    dc.SetPen(wxPen(shadow));
    dc.DrawRectangle(0, top, w - 1, h - top - 1);
    if (!caption_.empty()) {
        const wxSize text = dc.GetTextExtent(caption_);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ground_colour(this)));
        // A ground-coloured patch 2 pixels wider than the text on each side hides the frame line
        // behind the caption.
        dc.DrawRectangle(caption_indent - 2, 0, text.GetWidth() + 4, text.GetHeight());
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(caption_, caption_indent, 0);
    }
}

}  // namespace detail

bool GroupBox::is_rule() const {
    return call_on_window_thread([&] {
        auto* w = ref_ ? ref_->as<detail::GroupBoxWidget>() : nullptr;
        return w != nullptr && w->is_rule();
    });
}

}  // namespace platform::ui
