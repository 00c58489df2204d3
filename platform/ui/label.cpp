/*
 * Draws label text itself on a buffered paint DC instead of using a toolkit text control.
 * wrap_lines splits the text at '\n' and, when wrapping, breaks each paragraph by measured widths.
 * draw, shown_lines and render all run wrap_lines with the widget's font and client width, so the
 * lines reported are the lines drawn. The ground colour comes from the nearest ancestor that has
 * its own background colour. Each Label method forwards its work to the window thread and does
 * nothing, or returns an empty or false value, when no label widget is found.
 */
#include "platform/ui/label.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "platform/ui/accessible.h"
#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {

bool is_wide(wxUniChar c) {
    const auto v = c.GetValue();
    return v >= 0x2E80;  // CJK scripts and punctuation, full-width forms
}

bool is_blank(wxUniChar c) {
    return c == ' ' || c == '\t';
}

// Whether a line may end before position `i` (between i-1 and i).
bool may_break_before(const wxString& text, std::size_t i) {
    if (i == 0 || i >= text.length()) {
        return false;
    }
    // A break is allowed after a blank or on either side of a wide character, so CJK text may
    // break between any two characters while other text breaks only at blanks.
    return is_blank(text[i - 1]) || is_wide(text[i - 1]) || is_wide(text[i]);
}

void wrap_paragraph(wxDC& dc, const wxString& paragraph, int width, std::vector<wxString>& lines) {
    const std::size_t n = paragraph.length();
    // An empty paragraph still yields one empty line, so blank lines in the text keep their place.
    if (n == 0) {
        lines.emplace_back();
        return;
    }
    wxArrayInt extents;
    // extents[i] is the width of characters 0..i, so extents[end] - base below is the width from
    // start through end.
    dc.GetPartialTextExtents(paragraph, extents);
    std::size_t start = 0;
    while (start < n) {
        const int base = start > 0 ? extents[start - 1] : 0;
        std::size_t end = start;
        // For example, with a width of 40, characters 10 pixels wide and the text "abc def", end
        // stops at 4; the break before 4 follows the blank, "abc " is trimmed to "abc", and the
        // next line starts at 'd'.
        while (end < n && extents[end] - base <= width) {
            ++end;
        }
        if (end == n) {
            lines.push_back(paragraph.Mid(start));
            break;
        }
        std::size_t cut = end;
        while (cut > start && !may_break_before(paragraph, cut)) {
            --cut;
        }
        // When no break point fits, the line is cut at end, or at one character when even the
        // first character is wider than the line, so start always advances.
        if (cut == start) {
            cut = end > start ? end : start + 1;  // a word wider than the line
        }
        wxString line = paragraph.Mid(start, cut - start);
        line.Trim(true);
        lines.push_back(line);
        start = cut;
        // Blanks at the start of the next line are dropped, matching the trim of the line just
        // ended.
        while (start < n && is_blank(paragraph[start])) {
            ++start;
        }
    }
}

}  // namespace

wxColour ground_colour(const wxWindow* window) {
    const wxWindow* client_area = window;
    // Walks up through the ancestors that are not top-level; the first one with a background
    // colour set on it wins, otherwise the colour of the last one visited is used, and a top-level
    // window gives its own colour.
    for (const wxWindow* w = window; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
        if (w->UseBgCol()) {
            return w->GetBackgroundColour();
        }
        client_area = w;
    }
    return client_area->GetBackgroundColour();
}

std::vector<wxString> wrap_lines(wxDC& dc, const wxString& text, int width, bool wrap) {
    std::vector<wxString> lines;
    wxString rest = text;
    for (;;) {
        // Splits on '\n' only, so "a\nb\n" gives "a", "b" and a final empty line; without wrap
        // each paragraph is one line, cut at the right by the clipping in draw.
        const int newline = rest.Find('\n');
        const wxString paragraph = newline == wxNOT_FOUND ? rest : rest.Left(newline);
        if (wrap) {
            wrap_paragraph(dc, paragraph, width, lines);
        } else {
            lines.push_back(paragraph);
        }
        if (newline == wxNOT_FOUND) {
            break;
        }
        rest = rest.Mid(static_cast<std::size_t>(newline) + 1);
    }
    return lines;
}

LabelWidget::LabelWidget(wxWindow* parent, const ControlLayout& layout)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
               wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      text_(layout.text),
      shown_(to_wx(layout.text)),
      wrap_(layout.state.wrap),
      centred_(layout.state.centre),
      tab_stop_(layout.state.tab_stop) {
    // With this style, draw paints the whole ground itself, and the full repaint on resize redraws
    // the lines, whose wrapping and centring depend on the width.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &LabelWidget::on_paint, this);
    expose_control(this, AccessibleRole::label, shown_);
}

void LabelWidget::set_text(std::string gbk) {
    text_ = std::move(gbk);
    shown_ = to_wx(text_);
    set_accessible_name(this, shown_);
    Refresh();
}

void LabelWidget::set_centred(bool centred) {
    centred_ = centred;
    Refresh();
}

void LabelWidget::set_wrap(bool wrap) {
    wrap_ = wrap;
    Refresh();
}

std::vector<wxString> LabelWidget::shown_lines() const {
    // A 1x1 memory DC only serves to measure text with the widget's font outside a paint event.
    wxBitmap probe(1, 1);
    wxMemoryDC dc(probe);
    dc.SetFont(GetFont());
    return wrap_lines(dc, shown_, GetClientSize().GetWidth(), wrap_);
}

void LabelWidget::draw(wxDC& dc) const {
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(ground_colour(this)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour()
                                     : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.SetClippingRegion(0, 0, size.GetWidth(), size.GetHeight());
    const int line_height = dc.GetCharHeight();
    int y = 0;
    for (const wxString& line : wrap_lines(dc, shown_, size.GetWidth(), wrap_)) {
        int x = 0;
        if (centred_) {
            const int w = dc.GetTextExtent(line).GetWidth();
            // Negative when an unwrapped line is wider than the label, which then cuts it on both
            // sides.
            x = (size.GetWidth() - w) / 2;
        }
        dc.DrawText(line, x, y);
        y += line_height;
        // A line whose top lies inside the label is drawn even if the bottom edge clips it; no
        // lines below it are drawn.
        if (y >= size.GetHeight()) {
            break;
        }
    }
}

void LabelWidget::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

wxImage LabelWidget::render() const {
    return draw_into_image(GetClientSize(), [this](wxDC& dc) { draw(dc); });
}

wxImage draw_into_image(wxSize size, const std::function<void(wxDC&)>& draw) {
    // A bitmap of zero or negative size cannot be made, so an empty image is returned.
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) {
        return wxImage();
    }
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

}  // namespace detail

namespace {
detail::LabelWidget* label_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::LabelWidget>() : nullptr;
}
}  // namespace

void Label::set_text_colour(Colour colour) const {
    call_on_window_thread([&] {
        if (auto* w = label_widget(ref_)) {
            w->SetForegroundColour(wxColour(colour.red, colour.green, colour.blue));
            w->Refresh();
        }
    });
}

void Label::set_back_colour(Colour colour) const {
    call_on_window_thread([&] {
        if (auto* w = label_widget(ref_)) {
            w->SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
            w->Refresh();
        }
    });
}

void Label::set_centred(bool centred) const {
    call_on_window_thread([&] {
        if (auto* w = label_widget(ref_)) {
            w->set_centred(centred);
        }
    });
}

bool Label::centred() const {
    return call_on_window_thread([&] {
        auto* w = label_widget(ref_);
        return w != nullptr && w->centred();
    });
}

void Label::set_wrap(bool wrap) const {
    call_on_window_thread([&] {
        if (auto* w = label_widget(ref_)) {
            w->set_wrap(wrap);
        }
    });
}

bool Label::wraps() const {
    return call_on_window_thread([&] {
        auto* w = label_widget(ref_);
        return w != nullptr && w->wraps();
    });
}

std::vector<std::string> Label::shown_lines() const {
    return call_on_window_thread([&] {
        std::vector<std::string> lines;
        if (auto* w = label_widget(ref_)) {
            for (const wxString& line : w->shown_lines()) {
                // Each line goes back from wx text to GBK.
                lines.push_back(detail::from_wx(line));
            }
        }
        return lines;
    });
}

Picture Label::render() const {
    return call_on_window_thread([&] {
        auto* w = label_widget(ref_);
        return w ? Picture(w->render()) : Picture();
    });
}

}  // namespace platform::ui
