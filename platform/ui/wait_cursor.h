#pragma once
// The wait cursor over every window of the program while an object lives.
// Nesting is allowed. Any thread (marshalled).

namespace platform::ui {

class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// True while any WaitCursor lives.
bool wait_cursor_shown();

}  // namespace platform::ui
