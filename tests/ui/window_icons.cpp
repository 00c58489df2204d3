/*
 * Reads back the icons of a process's windows from the X server over a separate Xlib connection.
 * read_window_icons walks the root window's children and keeps the viewable ones whose _NET_WM_PID
 * matches. For each it reads the UTF-8 title and the CARDINAL icon list, which icons_of unpacks
 * into Pictures with alpha. A do-nothing error handler is installed for the whole walk and
 * restored once XSync has flushed the errors. same_icon compares a shown icon with the drawn one,
 * allowing for premultiplied-alpha rounding.
 */
#include "tests/ui/window_icons.h"

#include <gdk/gdk.h>
#include <unistd.h>
#include <wx/image.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace test_support {

namespace {

// A window may go while it is read: its errors are ignored.
int ignore_error(Display*, XErrorEvent*) {
    // Swallowing the error stops Xlib's default handler, which would end the process.
    return 0;
}

// The 32-bit items of a property (Xlib hands them over as longs).
std::vector<unsigned long> cardinals(Display* x, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Reads from offset 0 without deleting the property. The length is counted in 32-bit units, so
    // at most 1<<22 items come back; any remainder (`after`) is ignored.
    if (XGetWindowProperty(x, window, property, 0, 1L << 22, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    // Xlib allocated the buffer whether or not the format check passed, so it is freed on every
    // path.
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

std::string utf8_property(Display* x, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Up to 1<<16 32-bit units, i.e. 256 KiB of title. The UTF8_STRING atom is created if it does
    // not exist yet. For format 8, count is a byte count.
    if (XGetWindowProperty(x, window, property, 0, 1L << 16, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

// The icons of the property: width, height, then ARGB pixels, one after the
// other.
std::vector<platform::ui::Picture> icons_of(const std::vector<unsigned long>& items) {
    std::vector<platform::ui::Picture> icons;
    std::size_t at = 0;
    // Example: items {2, 1, 0xFF0000FF, 0x80FFFFFF} give one 2×1 icon, an opaque blue pixel then a
    // half-transparent white one.
    while (at + 2 <= items.size()) {
        const auto width = static_cast<int>(items[at]);
        const auto height = static_cast<int>(items[at + 1]);
        at += 2;
        const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Stops at a non-positive size, which includes counts too big for int, or at pixels
        // running past the end. Comparing with size - at cannot overflow, because at <= size here.
        if (width <= 0 || height <= 0 || pixels > items.size() - at) {
            break;
        }
        wxImage image(width, height);
        // Adds the alpha channel that same_icon requires on both sides.
        image.InitAlpha();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long argb = items[at + static_cast<std::size_t>(y * width + x)];
                // Masking keeps only the low 32 bits of each long; alpha is taken from the top
                // byte of those.
                image.SetRGB(x, y, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
                image.SetAlpha(x, y, static_cast<unsigned char>((argb >> 24) & 0xFF));
            }
        }
        icons.emplace_back(image);
        at += pixels;
    }
    return icons;
}

}  // namespace

// Returns an empty list when the display cannot be opened.
std::vector<WindowIcons> read_window_icons(pid_t pid, const std::string& display) {
    // Waits until the server has handled this process's pending toolkit requests, so the second
    // connection sees properties the toolkit has just set.
    if (pid == ::getpid()) {
        gdk_display_sync(gdk_display_get_default());
    }
    std::vector<WindowIcons> found;
    // An empty name passes nullptr, which makes Xlib use the DISPLAY environment variable.
    Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (x == nullptr) {
        return found;
    }
    // The handler is process-wide, so the previous one is saved and put back before returning.
    const auto previous = XSetErrorHandler(ignore_error);
    const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
    const Atom icon_atom = XInternAtom(x, "_NET_WM_ICON", False);
    const Atom name_atom = XInternAtom(x, "_NET_WM_NAME", False);
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are examined; a window nested below another window is not
    // found.
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // A failed attribute read (the window went away) and an unmapped window are both
            // skipped.
            if (XGetWindowAttributes(x, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            const std::vector<unsigned long> owner = cardinals(x, children[i], pid_atom);
            if (owner.empty() || owner.front() != static_cast<unsigned long>(pid)) {
                continue;
            }
            found.push_back(WindowIcons{utf8_property(x, children[i], name_atom),
                                        icons_of(cardinals(x, children[i], icon_atom))});
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    // Makes the server report the errors of requests still in flight while ignore_error is
    // installed.
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return found;
}

bool same_icon(const platform::ui::Picture& shown, const platform::ui::Picture& drawn) {
    // Sizes must match and the icon must not be empty; two empty pictures do not count as the
    // same.
    if (shown.width() != drawn.width() || shown.height() != drawn.height() || shown.empty()) {
        return false;
    }
    const wxImage& a = shown.image();
    const wxImage& b = drawn.image();
    if (!a.HasAlpha() || !b.HasAlpha()) {
        return false;
    }
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            const int alpha = b.GetAlpha(x, y);
            if (std::abs(a.GetAlpha(x, y) - alpha) > 1) {
                return false;
            }
            // Premultiplied by alpha on the way: a faint pixel keeps less.
            const int tolerance = alpha == 0 ? 255 : 1 + 255 / alpha;
            if (std::abs(a.GetRed(x, y) - b.GetRed(x, y)) > tolerance ||
                std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) > tolerance ||
                std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace test_support
