/*
 * A virtual wxListCtrl whose cells live in rows_, a vector of rows that each hold stride_ strings;
 * the control is told only the row count and asks OnGetItemText for text. paint_rows takes over
 * painting of the control's rows window and draws only the rows inside the repaint box, while the
 * toolkit keeps the headers, scrolling, selection and keyboard. Each ListView method runs its work
 * on the window thread and answers -1, 0 or an empty value when no widget is found; the widget
 * itself checks the bounds of cell positions.
 */
#include "platform/ui/list_view.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {
// Where the column headers put their captions (the toolkit's header draws
// them this far right of a column's edge): the cells start there too.
constexpr int cell_inset = 6;
}  // namespace

ReportListWidget::ReportListWidget(wxWindow* parent, const ControlLayout& layout)
    : wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    long index = 0;
    for (const ListColumn& column : layout.columns) {
        InsertColumn(index++, to_wx(column.title), wxLIST_FORMAT_LEFT, column.width);
        titles_.push_back(column.title);
    }
    // Each row holds one string per column and at least one, so row[0] exists even when no columns
    // are declared.
    stride_ = titles_.empty() ? 1 : titles_.size();
    // The rows are drawn here, their text where the headers have theirs;
    // the toolkit keeps scrolling, selection and the keyboard.
    for (wxWindow* child : GetChildren()) {
        // Finds the child that is the control's m_mainWin, the window that shows the rows, by
        // comparing plain addresses; if none matches, no paint handler is bound here.
        if (static_cast<const void*>(child) == static_cast<const void*>(m_mainWin)) {
            rows_area_ = child;
        }
    }
    if (rows_area_ != nullptr) {
        rows_area_->Bind(wxEVT_PAINT, &ReportListWidget::paint_rows, this);
    }
}

int ReportListWidget::insert_row(int position, std::string_view first_cell) {
    const int count = row_count();
    // Clamped to 0..count; with 5 rows, a position of 7 becomes 5, an append.
    const int at = position < 0 ? 0 : (position > count ? count : position);
    std::vector<std::string> row(stride_);
    row[0] = std::string(first_cell);
    rows_.insert(rows_.begin() + at, std::move(row));
    // The control asks for cells when it draws; it only needs the count.
    SetItemCount(row_count());
    // Rows from `at` onward now show different cells, so they are redrawn; a row added at the end
    // has no rows below it to refresh.
    if (at < count) {
        RefreshItems(at, row_count() - 1);
    }
    return at;
}

int ReportListWidget::append_rows(std::vector<std::vector<std::string>> rows) {
    const int first = row_count();
    if (rows.empty()) {
        return first;
    }
    // Each row moves in whole: its cells are not touched again.
    for (std::vector<std::string>& row : rows) {
        // Longer rows lose the cells past the columns and shorter ones get empty cells, so every
        // row has stride_ cells for cell and paint_rows.
        row.resize(stride_);
        rows_.push_back(std::move(row));
    }
    SetItemCount(row_count());
    return first;
}

void ReportListWidget::set_cell(int row, int column, std::string_view text) {
    // Bounds are row_count and columns_shown; any position outside them is ignored.
    if (row < 0 || row >= row_count() || column < 0 || column >= columns_shown()) {
        return;
    }
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::string(text);
    RefreshItem(row);
}

std::string ReportListWidget::cell(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= columns_shown()) {
        return std::string();
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void ReportListWidget::delete_all() {
    rows_.clear();
    SetItemCount(0);
    Refresh();
}

wxString ReportListWidget::OnGetItemText(long item, long column) const {
    // Goes through cell, so a position outside the data gives empty text.
    return to_wx(cell(static_cast<int>(item), static_cast<int>(column)));
}

void ReportListWidget::paint_rows(wxPaintEvent&) {
    wxPaintDC dc(rows_area_);
    // The whole rows window is cleared first, so an empty list paints as bare ground.
    dc.SetBackground(wxBrush(rows_area_->GetBackgroundColour()));
    dc.Clear();
    const int count = row_count();
    wxRect first;
    if (count == 0 || !GetItemRect(0, first) || first.height <= 0) {
        return;
    }
    // The control gives places in its own client area, the rows' window
    // lies below the headers.
    first.Offset(-rows_area_->GetPosition());
    // Rows lie one under the other from the first (scrolled) row on: only
    // those the repaint touches are drawn.
    const wxRect touched = rows_area_->GetUpdateRegion().GetBox();
    const int height = first.height;
    // For example, with a row height of 20, the first row scrolled to y = -40 and a repaint box
    // from 0 to 59: from = 40/20 = 2 and to = min(count - 1, 99/20 = 4), so rows 2..4 are drawn.
    const int from = std::max(0, (touched.y - first.y) / height);
    const int to = std::min(count - 1, (touched.GetBottom() - first.y) / height);
    // Focus may sit on the control or on its rows window, and either counts.
    const bool focused = HasFocus() || rows_area_->HasFocus();
    // The row in the focused state gets the current flag and the focus rectangle.
    const long current = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    dc.SetFont(GetFont());
    const int text_height = dc.GetCharHeight();
    // Column widths are read once per paint, not once for each row.
    std::vector<int> widths(static_cast<std::size_t>(columns()));
    for (int column = 0; column < columns(); ++column)
        widths[static_cast<std::size_t>(column)] = GetColumnWidth(column);
    for (int row = from; row <= to; ++row) {
        const wxRect line(first.x, first.y + row * height, first.width, height);
        if (GetItemState(row, wxLIST_STATE_SELECTED) != 0) {
            int flags = wxCONTROL_SELECTED;
            if (focused) {
                flags |= wxCONTROL_FOCUSED;
            }
            if (row == current) {
                flags |= wxCONTROL_CURRENT;
            }
            wxRendererNative::Get().DrawItemSelectionRect(rows_area_, dc, line, flags);
            // Selected text takes the highlight colour while the list is focused and the list box
            // highlight colour otherwise, matching the flags of the selection rectangle.
            dc.SetTextForeground(wxSystemSettings::GetColour(
                focused ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXHIGHLIGHTTEXT));
        } else {
            dc.SetTextForeground(GetForegroundColour());
        }
        int x = line.x;
        const std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
        for (std::size_t column = 0; column < widths.size(); ++column) {
            const int width = widths[column];
            // Text sits cell_inset pixels from both edges; a column 12 pixels wide or narrower
            // draws no text but still moves x on.
            const int room = width - 2 * cell_inset;
            if (room > 0) {
                wxString text = to_wx(cells[column]);
                // Line breaks become spaces, so each cell stays on one line.
                text.Replace("\n", " ");
                // The clip keeps the ellipsized text inside its own column.
                const wxDCClipper clip(dc, x, line.y, width, line.height);
                dc.DrawText(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room), x + cell_inset,
                            line.y + (height - text_height) / 2);
            }
            x += width;
        }
        // The focus rectangle follows the current row whether or not that row is selected.
        if (focused && row == current) {
            wxRendererNative::Get().DrawFocusRect(rows_area_, dc, line, 0);
        }
    }
}

}  // namespace detail

namespace {
detail::ReportListWidget* view_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::ReportListWidget>() : nullptr;
}
}  // namespace

int ListView::column_count() const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        return w ? w->columns() : 0;
    });
}

std::string ListView::column_title(int column) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        if (!w || column < 0 || column >= w->columns()) {
            return std::string();
        }
        return w->title(column);
    });
}

int ListView::column_width(int column) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        if (!w || column < 0 || column >= w->columns()) {
            return 0;
        }
        return w->GetColumnWidth(column);
    });
}

int ListView::append_row(std::string_view first_cell) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        // Appending is an insert at row_count, so the index returned is the old count.
        return w ? w->insert_row(w->row_count(), first_cell) : -1;
    });
}

int ListView::append_rows(std::vector<std::vector<std::string>> rows) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        // When no rows are given, the widget returns the current count, the index the next row
        // would get.
        return w ? w->append_rows(std::move(rows)) : -1;
    });
}

int ListView::insert_row(int position, std::string_view first_cell) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        return w ? w->insert_row(position, first_cell) : -1;
    });
}

void ListView::set_cell(int row, int column, std::string_view text) const {
    call_on_window_thread([&] {
        if (auto* w = view_widget(ref_)) {
            w->set_cell(row, column, text);
        }
    });
}

std::string ListView::cell(int row, int column) const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        return w ? w->cell(row, column) : std::string();
    });
}

int ListView::row_count() const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        return w ? w->row_count() : 0;
    });
}

void ListView::delete_all() const {
    call_on_window_thread([&] {
        if (auto* w = view_widget(ref_)) {
            w->delete_all();
        }
    });
}

void ListView::ensure_visible(int row) const {
    call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        if (w && row >= 0 && row < w->row_count()) {
            w->EnsureVisible(row);
        }
    });
}

int ListView::top_row() const {
    return call_on_window_thread([&] {
        auto* w = view_widget(ref_);
        // An empty list reports -1 instead of asking the toolkit for its top item.
        if (!w || w->row_count() == 0) {
            return -1;
        }
        return static_cast<int>(w->GetTopItem());
    });
}

}  // namespace platform::ui
