#pragma once
// A list box of text rows, counted from 0. Selecting a row and scrolling
// work also while the box is disabled (the user cannot change it then): a
// column of a multi-column list can be driven by the program alone.

#include "platform/ui/control.h"

namespace platform::ui {

class ListBox : public Control {
  public:
    ListBox() = default;

    void clear() const;
    // Returns the new row's index.
    int append(std::string_view text) const;
    // Inserts before `row` (clamped to 0..count).
    void insert(int row, std::string_view text) const;
    void insert_at_top(std::string_view text) const { insert(0, text); }
    int count() const;
    // The text of a row; empty outside the list.
    std::string row(int index) const;
    // Selects a row; an index outside the list clears the selection.
    void select(int index) const;
    // The selected row, or -1.
    int selection() const;
    // Scrolls so that the row is visible.
    void ensure_visible(int index) const;

  private:
    using Control::Control;
    friend class Window;
};

}  // namespace platform::ui
