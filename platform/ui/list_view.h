#pragma once
// A report list view: rows of cells under column headers, rows and columns
// counted from 0. The rows are held by the layer and drawn on demand, so a
// list of 100,000 rows costs no more to show than a short one.

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class ListView : public Control {
  public:
    ListView() = default;

    int column_count() const;
    std::string column_title(int column) const;
    int column_width(int column) const;

    // Adds a row at the end with its first cell; returns its index.
    int append_row(std::string_view first_cell) const;
    // Adds whole rows at the end, cells left to right (cells past the
    // columns are dropped, missing ones stay empty); returns the index of the
    // first. One step of the window thread however many rows: the way to
    // add rows that arrive together.
    int append_rows(std::vector<std::vector<std::string>> rows) const;
    // Inserts a row before `position` (clamped to 0..row_count); returns its index.
    int insert_row(int position, std::string_view first_cell) const;
    // Sets one cell; a row or column outside the list is ignored.
    void set_cell(int row, int column, std::string_view text) const;
    std::string cell(int row, int column) const;
    int row_count() const;
    void delete_all() const;
    // Scrolls so that the row is visible.
    void ensure_visible(int row) const;
    // The first row shown at the top; -1 when the list is empty.
    int top_row() const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui
