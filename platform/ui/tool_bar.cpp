#include "platform/ui/tool_bar.h"

#include <gtk/gtk.h>

#include <algorithm>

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

Picture strip_picture(const ControlLayout& layout, int index) {
    if (layout.picture_strip.empty() || layout.strip_count <= 0 || index < 0 ||
        index >= layout.strip_count) {
        return Picture();
    }
    const int width = layout.picture_strip.width() / layout.strip_count;
    return layout.picture_strip.crop(Rect{index * width, 0, width, layout.picture_strip.height()});
}
// The toolkit wants a picture on every button: a clear one for a button
// that has none.
wxBitmap blank_bitmap(wxSize size) {
    wxImage image(size.GetWidth() > 0 ? size.GetWidth() : 16,
                  size.GetHeight() > 0 ? size.GetHeight() : 16);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), image.GetWidth() * image.GetHeight(), 0);
    return wxBitmap(image);
}

// GTK gives every tool item the width of the widest and pads buttons for
// touch screens; the bar is laid out for compact buttons side by side, as
// wide as their picture and caption.
void make_compact(wxToolBar* bar) {
    static const bool styled = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        "#pictrawl-toolbar { padding: 0; }"
                                        "#pictrawl-toolbar button { padding: 1px 4px;"
                                        " min-height: 0; min-width: 0; }"
                                        "#pictrawl-toolbar separator { margin: 3px 1px; }",
                                        -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        return true;
    }();
    (void)styled;
    // wx wraps the GTK toolbar in an event box.
    GtkWidget* widget = bar->GetHandle();
    while (widget != nullptr && !GTK_IS_TOOLBAR(widget) && GTK_IS_BIN(widget)) {
        widget = gtk_bin_get_child(GTK_BIN(widget));
    }
    if (widget == nullptr || !GTK_IS_TOOLBAR(widget)) {
        return;
    }
    auto* toolbar = GTK_TOOLBAR(widget);
    gtk_widget_set_name(widget, "pictrawl-toolbar");
    for (int i = 0; i < gtk_toolbar_get_n_items(toolbar); ++i) {
        gtk_tool_item_set_homogeneous(gtk_toolbar_get_nth_item(toolbar, i), FALSE);
    }
}
}  // namespace

ToolBarWidget::ToolBarWidget(wxWindow* parent, const ControlLayout& layout)
    : wxToolBar(parent, wxID_ANY, wxPoint(0, 0), wxSize(layout.width, layout.height),
                tool_bar_style) {
    if (!layout.picture_strip.empty() && layout.strip_count > 0) {
        SetToolBitmapSize(wxSize(layout.picture_strip.width() / layout.strip_count,
                                 layout.picture_strip.height()));
    }
    int next_id = wxID_HIGHEST + 1;
    for (const ToolButton& tool : layout.tools) {
        if (tool.separator) {
            AddSeparator();
            continue;
        }
        const Picture picture = strip_picture(layout, tool.picture);
        const wxBitmap bitmap =
            picture.empty() ? blank_bitmap(GetToolBitmapSize()) : wxBitmap(picture.image());
        const int id = next_id++;
        AddTool(id, to_wx(tool.caption), bitmap, wxString(), wxITEM_NORMAL);
        if (!tool.enabled) {
            EnableTool(id, false);
        }
        captions_.push_back(tool.caption);
        ids_.push_back(id);
        pictures_.push_back(picture);
    }
    Realize();
    make_compact(this);
}

int ToolBarWidget::tool_id(std::string_view caption) const {
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        if (captions_[i] == caption) {
            return ids_[i];
        }
    }
    return -1;
}

const std::string* ToolBarWidget::caption_of(int id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id) {
            return &captions_[i];
        }
    }
    return nullptr;
}

const Picture& ToolBarWidget::picture_of(std::string_view caption) const {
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
        if (!w || index < 0 || index >= w->button_count()) {
            return std::string();
        }
        return w->caption(index);
    });
}

void ToolBar::set_button_enabled(std::string_view caption, bool enabled) const {
    call_on_window_thread([&] {
        auto* w = bar_widget(ref_);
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

}  // namespace platform::ui
