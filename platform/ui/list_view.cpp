#include "platform/ui/list_view.h"

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

ReportListWidget::ReportListWidget(wxWindow* parent, const ControlLayout& layout)
    : wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    long index = 0;
    for (const ListColumn& column : layout.columns) {
        InsertColumn(index++, to_wx(column.title), wxLIST_FORMAT_LEFT, column.width);
        titles_.push_back(column.title);
    }
}

int ReportListWidget::insert_row(int position, std::string_view first_cell) {
    const int count = row_count();
    const int at = position < 0 ? 0 : (position > count ? count : position);
    std::vector<std::string> row(titles_.empty() ? 1 : titles_.size());
    row[0] = std::string(first_cell);
    rows_.insert(rows_.begin() + at, std::move(row));
    // The control asks for cells when it draws; it only needs the count.
    SetItemCount(static_cast<long>(rows_.size()));
    if (at < count) {
        RefreshItems(at, static_cast<long>(rows_.size()) - 1);
    }
    return at;
}

void ReportListWidget::set_cell(int row, int column, std::string_view text) {
    if (row < 0 || row >= row_count() || column < 0 ||
        column >= static_cast<int>(rows_[static_cast<std::size_t>(row)].size())) {
        return;
    }
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::string(text);
    RefreshItem(row);
}

std::string ReportListWidget::cell(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 ||
        column >= static_cast<int>(rows_[static_cast<std::size_t>(row)].size())) {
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
    return to_wx(cell(static_cast<int>(item), static_cast<int>(column)));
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
        return w ? w->insert_row(w->row_count(), first_cell) : -1;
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
        if (!w || w->row_count() == 0) {
            return -1;
        }
        return static_cast<int>(w->GetTopItem());
    });
}

}  // namespace platform::ui
