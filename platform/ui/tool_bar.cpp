/*
 * Builds a horizontal toolbar from a ControlLayout and lets other code read and change its buttons
 * by caption. The widget cuts each button's picture from a strip and clears the picture's white
 * ground. It then adds one tool per button, with ids counting up from wxID_HIGHEST + 1, and keeps
 * captions, ids and pictures in three parallel vectors with the same index. After Realize it gives
 * the GTK toolbar a unique name and a shared style class, then rewrites a CSS provider of its own
 * whenever the colours or the covered bottom height change. ToolBar's methods run their work
 * through call_on_window_thread and return empty values when the reference no longer leads to a
 * widget.
 */
#include "platform/ui/tool_bar.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/control_ref.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace detail {

namespace {
// Captions beside the pictures, flat buttons; tool tips are never set.
constexpr long tool_bar_style =
    wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_HORZ_LAYOUT | wxTB_NODIVIDER | wxTB_NOALIGN;

// Cuts picture `index` out of a strip of `strip_count` equal pictures laid side by side; an empty
// strip, a non-positive count or an index out of range gives an empty Picture.
Picture strip_picture(const ControlLayout& layout, int index) {
    if (layout.picture_strip.empty() || layout.strip_count <= 0 || index < 0 ||
        index >= layout.strip_count) {
        return Picture();
    }
    // Integer division drops any leftover columns: a strip 272 wide with 17 pictures gives width
    // 16, and picture 3 starts at x = 48.
    const int width = layout.picture_strip.width() / layout.strip_count;
    return layout.picture_strip.crop(Rect{index * width, 0, width, layout.picture_strip.height()});
}
// The strip's pictures stand on a white ground (as an image list with a
// white mask colour): the ground round each picture, white reached from its
// edge, is made clear, so the bar's own ground shows there. White inside a
// drawn outline stays.
wxBitmap clear_ground_bitmap(const wxImage& picture) {
    // Each channel must be at least this value for a pixel to count as ground, so near-white
    // pixels left by anti-aliasing or JPEG noise are cleared as well.
    constexpr int near_white = 232;
    wxImage image = picture.Copy();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // Gives the copy an alpha channel, so the fill below can mark pixels clear.
    image.InitAlpha();
    // The alpha test matters: a pixel that is already cleared no longer counts as ground, so each
    // pixel is cleared at most once and the fill ends.
    auto is_ground = [&](int x, int y) {
        return image.GetAlpha(x, y) != 0 && image.GetRed(x, y) >= near_white &&
               image.GetGreen(x, y) >= near_white && image.GetBlue(x, y) >= near_white;
    };
    // Depth-first flood fill from every border pixel. Only white that is connected to the edge is
    // cleared, so white enclosed by an outline stays.
    std::vector<std::pair<int, int>> open;
    for (int x = 0; x < width; ++x) {
        open.emplace_back(x, 0);
        open.emplace_back(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        open.emplace_back(0, y);
        open.emplace_back(width - 1, y);
    }
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        // The stack holds duplicates and neighbours that lie off the image; both are skipped here
        // instead of being checked before they are pushed.
        if (x < 0 || y < 0 || x >= width || y >= height || !is_ground(x, y)) {
            continue;
        }
        image.SetAlpha(x, y, 0);
        open.insert(open.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return wxBitmap(image);
}

// The toolkit wants a picture on every button: a clear one for a button
// that has none.
wxBitmap blank_bitmap(wxSize size) {
    // A width or height that is not positive falls back to 16, so the image is never empty.
    wxImage image(size.GetWidth() > 0 ? size.GetWidth() : 16,
                  size.GetHeight() > 0 ? size.GetHeight() : 16);
    image.InitAlpha();
    // Sets every alpha byte to 0 (fully clear); the colour channels do not matter then.
    std::fill_n(image.GetAlpha(), image.GetWidth() * image.GetHeight(), 0);
    return wxBitmap(image);
}

// GTK gives every tool item the width of the widest and pads buttons for
// touch screens; the bar is laid out for compact buttons side by side, as
// wide as their picture and caption, whose hover and pressed frames show at
// once (no fading). Bars carry the style class below.
void add_compact_style() {
    // The lambda in the static initializer runs once per process, so the shared rules are added to
    // the screen only once, however many bars are built.
    static const bool added = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        ".pictrawl-toolbar { padding: 0; }"
                                        ".pictrawl-toolbar button { padding: 1px 4px;"
                                        " min-height: 0; min-width: 0; transition: none; }"
                                        ".pictrawl-toolbar separator { margin: 3px 1px; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // Drops the local reference only after the provider has been handed to the screen.
        g_object_unref(css);
        return true;
    }();
    (void)added;
}

std::string css_colour(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

}  // namespace

// Walks down through single-child containers until it reaches the GtkToolbar. It returns null when
// the chain ends at a widget that is neither a toolbar nor a container.
GtkToolbar* ToolBarWidget::gtk_bar() const {
    // wx wraps the GTK toolbar in an event box.
    GtkWidget* widget = GetHandle();
    while (widget != nullptr && !GTK_IS_TOOLBAR(widget) && GTK_IS_BIN(widget)) {
        widget = gtk_bin_get_child(GTK_BIN(widget));
    }
    return widget != nullptr && GTK_IS_TOOLBAR(widget) ? GTK_TOOLBAR(widget) : nullptr;
}

// Runs after Realize, because it loops over the GTK tool items, and those exist only once the
// tools have been realized.
void ToolBarWidget::make_compact() {
    GtkToolbar* toolbar = gtk_bar();
    if (toolbar == nullptr) {
        return;
    }
    add_compact_style();
    GtkWidget* widget = GTK_WIDGET(toolbar);
    // A name of its own, so that rules for this bar alone can name it.
    static int bars = 0;
    // The counter gives each bar a distinct name, for example the suffixes -1, -2 and so on, so
    // the #name selectors in update_own_style affect only this bar.
    css_name_ = "pictrawl-toolbar-" + std::to_string(++bars);
    gtk_widget_set_name(widget, css_name_.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "pictrawl-toolbar");
    // Turns off homogeneous sizing, so each item takes the width of its own picture and caption
    // instead of the width of the widest item.
    for (int i = 0; i < gtk_toolbar_get_n_items(toolbar); ++i) {
        gtk_tool_item_set_homogeneous(gtk_toolbar_get_nth_item(toolbar, i), FALSE);
    }
}

// The bar's own rules: its ground and caption colour (a skin's), and room
// below the buttons where a control covers the bar's lower edge. GTK draws
// the bar from its theme and ignores the toolkit's colours.
void ToolBarWidget::update_own_style() {
    // css_name_ is set only by make_compact, so it is empty when no GTK toolbar was found.
    if (css_name_.empty()) {
        return;  // not a GTK toolbar
    }
    const std::string bar = "#" + css_name_;
    // The padding is written every time, so a covered height of 3 becomes "padding-bottom: 3px"
    // and a covered height of 0 resets the padding.
    std::string rules = bar + " { padding-bottom: " + std::to_string(covered_bottom_) + "px; }";
    if (UseBgCol()) {
        rules += bar + " { background: " + css_colour(GetBackgroundColour()) + "; }";
    }
    if (UseForegroundColour()) {
        rules += bar +
                 " button:not(:disabled) label { color: " + css_colour(GetForegroundColour()) +
                 "; }";
    }
    // The provider is created on first use, one step above application priority, so its rules win
    // over the shared class rules that add_compact_style registers at application priority.
    if (own_css_ == nullptr) {
        own_css_ = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(own_css_),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
    // Loading new data replaces the provider's earlier rules, so each call sets the bar's whole
    // style again.
    gtk_css_provider_load_from_data(own_css_, rules.c_str(), -1, nullptr);
}

// Removes this bar's provider from the screen; otherwise its rules would stay active for the
// screen after the bar is gone.
ToolBarWidget::~ToolBarWidget() {
    if (own_css_ != nullptr) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                     GTK_STYLE_PROVIDER(own_css_));
        g_object_unref(own_css_);
    }
}

bool ToolBarWidget::SetBackgroundColour(const wxColour& colour) {
    // The base call runs first, so UseBgCol and GetBackgroundColour already report the new colour
    // when the rules are rebuilt.
    const bool changed = wxToolBar::SetBackgroundColour(colour);
    update_own_style();
    return changed;
}

bool ToolBarWidget::SetForegroundColour(const wxColour& colour) {
    const bool changed = wxToolBar::SetForegroundColour(colour);
    update_own_style();
    return changed;
}

void ToolBarWidget::fit_buttons_above(int covered) {
    // A negative covered height is treated as 0.
    covered_bottom_ = std::max(0, covered);
    update_own_style();
}

// Uses the tool's position as the GTK item index and returns the item's child, which is the
// button. It returns null when there is no toolbar, the id is unknown, or the position is out of
// range.
GtkWidget* ToolBarWidget::button_widget(int tool_id) const {
    GtkToolbar* toolbar = gtk_bar();
    const int position = GetToolPos(tool_id);
    if (toolbar == nullptr || position < 0 || position >= gtk_toolbar_get_n_items(toolbar)) {
        return nullptr;
    }
    GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar, position);
    return GTK_IS_BIN(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
}

ToolBarWidget::ToolBarWidget(wxWindow* parent, const ControlLayout& layout)
    : wxToolBar(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
                tool_bar_style) {
    // Sets the bitmap size to one picture of the strip; without a usable strip, the toolkit's
    // default size applies and blank pictures take that size.
    if (!layout.picture_strip.empty() && layout.strip_count > 0) {
        SetToolBitmapSize(wxSize(layout.picture_strip.width() / layout.strip_count,
                                 layout.picture_strip.height()));
    }
    int next_id = wxID_HIGHEST + 1;
    for (const ToolButton& tool : layout.tools) {
        // Separators get no id and no entry in the three vectors, so the lookups by caption and
        // the button indices cover buttons only.
        if (tool.separator) {
            AddSeparator();
            continue;
        }
        const Picture picture = strip_picture(layout, tool.picture);
        // A button with no picture gets a clear bitmap, because the toolkit needs a bitmap for
        // every tool.
        const wxBitmap bitmap = picture.empty() ? blank_bitmap(GetToolBitmapSize())
                                                : clear_ground_bitmap(picture.image());
        const int id = next_id++;
        // The empty string is the tool's short help, so no tool tip is shown.
        AddTool(id, to_wx(tool.caption), bitmap, wxString(), wxITEM_NORMAL);
        if (!tool.enabled) {
            EnableTool(id, false);
        }
        // These three vectors grow together and share the same index for each button.
        captions_.push_back(tool.caption);
        ids_.push_back(id);
        pictures_.push_back(picture);
    }
    Realize();
    make_compact();
    update_own_style();
}

// Linear search by caption. With duplicate captions the first match wins, and an unknown caption
// gives -1.
int ToolBarWidget::tool_id(std::string_view caption) const {
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        if (captions_[i] == caption) {
            return ids_[i];
        }
    }
    return -1;
}

// Returns a pointer into captions_, or null for an unknown id.
const std::string* ToolBarWidget::caption_of(int id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id) {
            return &captions_[i];
        }
    }
    return nullptr;
}

const Picture& ToolBarWidget::picture_of(std::string_view caption) const {
    // A static empty Picture, so an unknown caption can still be returned by reference.
    static const Picture none;
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        if (captions_[i] == caption) {
            return pictures_[i];
        }
    }
    return none;
}

}  // namespace detail

namespace {
// A null reference gives a null widget, and every method below treats that as a bar with no
// buttons.
detail::ToolBarWidget* bar_widget(const std::shared_ptr<detail::ControlRef>& ref) {
    return ref ? ref->as<detail::ToolBarWidget>() : nullptr;
}
}  // namespace

int ToolBar::button_count() const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        return w ? w->button_count() : 0;
    });
}

std::string ToolBar::button_caption(int index) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        // The index counts buttons only and must lie in [0, button_count()).
        if (!w || index < 0 || index >= w->button_count()) {
            return std::string();
        }
        return w->caption(index);
    });
}

void ToolBar::set_button_enabled(std::string_view caption, bool enabled) const {
    call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        // An unknown caption gives -1, so nothing changes.
        const int id = w ? w->tool_id(caption) : -1;
        if (id >= 0) {
            w->EnableTool(id, enabled);
        }
    });
}

bool ToolBar::button_enabled(std::string_view caption) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        const int id = w ? w->tool_id(caption) : -1;
        return id >= 0 && w->GetToolEnabled(id);
    });
}

Picture ToolBar::button_picture(std::string_view caption) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        return w ? w->picture_of(caption) : Picture();
    });
}

Rect ToolBar::button_bounds(std::string_view caption) const {
    return call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
        const int id = w ? w->tool_id(caption) : -1;
        // Reaches the GTK button through the tool's id; any step that finds nothing leaves the
        // button null.
        GtkWidget* button = id >= 0 ? w->button_widget(id) : nullptr;
        int x = 0;
        int y = 0;
        // An unmapped button has no allocation that means anything, so the result is an empty
        // Rect. The position is translated into the coordinates of the bar's outer widget, which
        // is the wx handle and not the inner GtkToolbar.
        if (button == nullptr || !gtk_widget_get_mapped(button) ||
            !gtk_widget_translate_coordinates(button, w->GetHandle(), 0, 0, &x, &y)) {
            return Rect{};
        }
        return Rect{x, y, gtk_widget_get_allocated_width(button),
                    gtk_widget_get_allocated_height(button)};
    });
}

}  // namespace platform::ui
