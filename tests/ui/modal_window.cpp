/*
 * Finds the window that holds the toolkit's grab and feeds it key presses through this program's
 * queue of display events. modal_window_title and press_key both start from modal_window.
 * key_event builds each press and release so that it looks like one from the keyboard device, with
 * the hardware keycode and group taken from the display's keymap.
 */
#include "tests/ui/modal_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <initializer_list>

namespace test_support {

namespace {

// There are only two keys, so any key that is not tab becomes Escape.
guint keyval_of(Key key) {
    return key == Key::tab ? GDK_KEY_Tab : GDK_KEY_Escape;
}

// One key event for `window` as the display reports it (a hardware key of
// the keyboard device).
GdkEvent* key_event(GdkEventType type, GdkWindow* window, guint keyval) {
    GdkDisplay* display = gdk_window_get_display(window);
    GdkEvent* event = gdk_event_new(type);
    // The event keeps its own reference to the window, and gdk_event_free releases it again.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first keymap entry gives the keycode and group. A keyval with no entry keeps the zeros
    // that gdk_event_new set.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // Without a default seat the event has no device.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    }
    return event;
}

// A modal window holds the toolkit's grab while it runs.
GtkWindow* modal_window() {
    // The grab may be held by an inner widget, so the code walks up to its toplevel. The
    // GTK_IS_WINDOW check rejects a toplevel that is not a window.
    GtkWidget* grab = gtk_grab_get_current();
    GtkWidget* top = grab != nullptr ? gtk_widget_get_toplevel(grab) : nullptr;
    return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

std::string modal_window_title() {
    GtkWindow* modal = modal_window();
    const gchar* title = modal != nullptr ? gtk_window_get_title(modal) : nullptr;
    return title != nullptr ? title : "";
}

bool press_key(Key key) {
    GtkWindow* modal = modal_window();
    // A modal window that has no GdkWindow yet counts as no window.
    GdkWindow* window = modal != nullptr ? gtk_widget_get_window(GTK_WIDGET(modal)) : nullptr;
    if (window == nullptr) {
        return false;
    }
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = key_event(type, window, keyval_of(key));
        // gdk_display_put_event queues a copy of the event, so this one is freed at once. Press is
        // queued before release.
        gdk_display_put_event(gdk_window_get_display(window), event);
        gdk_event_free(event);
    }
    return true;
}

}  // namespace test_support
