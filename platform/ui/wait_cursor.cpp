/*
 * Shows the toolkit's busy cursor from construction to destruction, on the window thread;
 * wxBeginBusyCursor counts nested calls, so nesting works.
 */
#include "platform/ui/wait_cursor.h"

#include <wx/utils.h>

#include "platform/ui/window_thread.h"

namespace platform::ui {

WaitCursor::WaitCursor() {
    call_on_window_thread([] { wxBeginBusyCursor(); });
}

WaitCursor::~WaitCursor() {
    call_on_window_thread([] {
        if (wxIsBusy()) {
            wxEndBusyCursor();
        }
    });
}

bool wait_cursor_shown() {
    return call_on_window_thread([] { return wxIsBusy(); });
}

}  // namespace platform::ui
