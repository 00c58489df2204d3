#pragma once
// Windows declared as data. A WindowLayout lists the window's caption, place,
// size and controls; Window::open / Window::run_modal build it. Texts and
// names are GBK. Controls are created in table order (later ones lie above
// earlier ones where they overlap); a control's parent must come before it.
//
// Sizes: a window's width and height are its outer size as the layout gives
// it. The layer makes the client area (where the controls are placed) the
// outer size less `frame_allowance`, the frame of the layouts' own system,
// so that the controls fit as designed whatever the window manager draws
// around the window.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/ui/picture.h"
#include "platform/ui/types.h"

namespace platform::ui {

class Window;

inline constexpr int frame_allowance_width = 8;
inline constexpr int frame_allowance_height = 27;

enum class ControlKind {
    label,
    push_button,
    picture_button,
    edit_box,
    check_box,
    hyperlink,
    picture_box,  // also a panel: holds children and clips them
    group_box,    // also a panel; 2 pixels thin it draws a rule
    list_box,
    list_view,  // report view with column headers, virtual
    tool_bar,
    status_bar,  // always along the bottom edge; x, y, width are ignored
    canvas,
};

// Handlers run on the window thread with the window they belong to. A
// click's handler (buttons, picture buttons, check boxes, hyperlinks, toolbar
// buttons), and a close request's, runs once the event that brought it (the
// mouse's, the keyboard's, or a request of the accessibility bus) has
// returned, before the next input: it may open modal windows and message
// boxes, or wait while dispatching events.
using WindowHandler = std::function<void(Window&)>;
// Answers whether the window may close.
using CloseHandler = std::function<bool(Window&)>;
// The caption (GBK) of the toolbar button that was clicked.
using ToolHandler = std::function<void(Window&, const std::string& caption)>;

struct ControlState {
    bool hidden = false;
    bool disabled = false;
    // Keyboard focus by Tab. Only the layer's own drawn controls (labels,
    // picture buttons, picture and group boxes) take it from this flag;
    // the toolkit's controls keep their own behaviour.
    bool tab_stop = false;
    bool wrap = false;       // labels: wrap over several lines
    bool centre = false;     // labels: centre each line
    bool multiline = false;  // edit boxes
    std::optional<Colour> text_colour;
    std::optional<Colour> back_colour;
};

enum class ButtonState { normal, hot, pressed, disabled };

// The pictures of a picture button, one per state. An empty picture falls
// back to the normal one.
struct ButtonPictures {
    Picture normal;
    Picture hot;
    Picture pressed;
    Picture disabled;
};

struct ListColumn {
    std::string title;
    int width = 80;
};

// A toolbar button, or a separator when `separator` is set.
struct ToolButton {
    std::string caption;
    int picture = -1;  // index into the toolbar's picture strip; -1: none
    bool enabled = true;
    bool separator = false;
};

struct ControlLayout {
    ControlKind kind = ControlKind::label;
    std::string name;
    std::string parent;  // a group box or picture box before it; empty: the window
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;  // initial text or caption (a picture button's: what its pictures show)
    ControlState state;
    ButtonPictures pictures;          // picture_button
    Picture picture;                  // picture_box
    std::string url;                  // hyperlink
    std::vector<ListColumn> columns;  // list_view
    // tool_bar: a strip of `strip_count` equally wide pictures side by side.
    Picture picture_strip;
    int strip_count = 0;
    std::vector<ToolButton> tools;
    std::vector<int> part_widths;  // status_bar
    // The label (by name) that names this control for a screen reader: the
    // control goes by the label's text, and the two are related as label
    // and labelled. Empty: none.
    std::string labelled_by;
    // Clicks of buttons, picture buttons, check boxes and hyperlinks.
    WindowHandler on_click;
};

// A control of `kind` named `name` at (x, y) with its size and text, inside
// `parent` (empty: the window); the other fields keep their defaults.
ControlLayout make_control(ControlKind kind, std::string name, int x, int y, int width, int height,
                           std::string text = {}, std::string parent = {});

struct TimerLayout {
    std::string name;
    std::chrono::milliseconds period{1000};
    WindowHandler on_tick;
};

struct WindowLayout {
    std::string caption;
    std::optional<Point> position;  // screen position; centred when absent
    int width = 0;
    int height = 0;
    bool visible = true;  // shown after the created handler returns
    std::vector<ControlLayout> controls;
    std::vector<TimerLayout> timers;  // started when the window has been built
    // Runs once the window and its controls exist, before it is shown.
    WindowHandler on_created;
    // The close box (and Alt+F4, Escape in dialogs); absent: closing is allowed.
    CloseHandler on_close_request;
    ToolHandler on_tool_click;
};

// Checks a table: names present and unique, parents known, earlier and able
// to hold children, sizes not negative, picture indexes inside the strip,
// naming labels that are labels of the table.
Status validate_layout(const WindowLayout& layout);

}  // namespace platform::ui
