/*
 * Gives the layer's drawn controls accessible objects of its own types. Each control gets an
 * AccessibleFace stored on its widget under kFaceKey, and its widget class's get_accessible is
 * replaced by get_accessible here, which builds a control or button object for widgets with a face
 * and defers to the saved factory for all others. The control type adds the face's status-bar
 * parts as extra children after the widget's own, the button type adds a "click" action, and the
 * part type copies visibility states from its bar. The setters change the face first and then
 * forward to the object when one exists; the face holds references that are dropped on the
 * widget's destroy signal.
 */
#include "platform/ui/accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <wx/toplevel.h>
#include <wx/window.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace platform::ui::detail {

namespace {

// How the toolkit exposes widgets: each GTK widget class makes an ATK object
// for an instance the first time one is asked for, and the toolkit's
// accessibility bridge puts those objects on the bus. The layer's drawn
// controls are plain toolkit windows, whose class makes an unnamed panel.
// The layer hooks that class's factory (the class's get_accessible, the
// documented place for a widget's own accessible): a widget that carries a
// face gets an object of the layer's types below, every other widget what
// the toolkit makes.

constexpr const char* kFaceKey = "pictrawl-accessible-face";

// What a drawn control shows a screen reader; lives as long as its widget.
struct AccessibleFace {
    AccessibleRole role = AccessibleRole::panel;
    std::string name;  // UTF-8
    // Empty means the button exposes no action: button_get_n_actions answers 0 and
    // button_do_action refuses.
    std::function<void()> click;
    // Listed as children after the widget's own children, so a part's child index is the container
    // child count plus its position here.
    std::vector<AtkObject*> parts;    // one reference each
    // Null until get_accessible first builds it; release() detaches it from the widget before
    // dropping the reference.
    AtkObject* accessible = nullptr;  // the widget's, one reference

    AccessibleFace() = default;
    // Copying is deleted because two copies would each unref the same parts and accessible in
    // their destructors.
    AccessibleFace(const AccessibleFace&) = delete;
    AccessibleFace& operator=(const AccessibleFace&) = delete;
    ~AccessibleFace() { release(); }

    // Lets go of the objects: the bus may still hold them, without widget.
    void release() {
        // release() can run twice (on destroy and in the destructor); the clears and the null
        // reset make the second call do nothing.
        for (AtkObject* part : parts) {
            g_object_unref(part);
        }
        parts.clear();
        if (accessible != nullptr) {
            // After this, gtk_accessible_get_widget yields null, so face_of_accessible finds no
            // face and the control methods report no parts and no click.
            gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
            g_object_unref(accessible);
            accessible = nullptr;
        }
    }
};

AccessibleFace* face_of(GtkWidget* widget) {
    return widget != nullptr
               ? static_cast<AccessibleFace*>(g_object_get_data(G_OBJECT(widget), kFaceKey))
               : nullptr;
}

AccessibleFace* face_of_accessible(AtkObject* object) {
    return face_of(gtk_accessible_get_widget(GTK_ACCESSIBLE(object)));
}

// status_bar maps to ATK_ROLE_STATUSBAR; panel falls through to the same ATK_ROLE_PANEL returned
// after the switch.
AtkRole atk_role_of(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::label:
            return ATK_ROLE_LABEL;
        case AccessibleRole::push_button:
            return ATK_ROLE_PUSH_BUTTON;
        case AccessibleRole::status_bar:
            return ATK_ROLE_STATUSBAR;
        case AccessibleRole::panel:
            break;
    }
    return ATK_ROLE_PANEL;
}

// --- a control: role and name from its face, its parts after its children --

struct ControlAccessible {
    // The parent struct comes first so that GObject casts between this type and its ancestors see
    // the same layout.
    GtkContainerAccessible parent;
};
struct ControlAccessibleClass {
    GtkContainerAccessibleClass parent;
};

// Set once by control_class_init; the button type derives from this type, so the same pointer
// serves its objects too.
AtkObjectClass* control_parent_class = nullptr;

// The face is attached before the object is made, so face_of finds the role and name here on first
// initialization.
void control_initialize(AtkObject* object, gpointer widget) {
    control_parent_class->initialize(object, widget);
    if (const AccessibleFace* face = face_of(GTK_WIDGET(widget))) {
        atk_object_set_role(object, atk_role_of(face->role));
        atk_object_set_name(object, face->name.c_str());
    }
}

// Example: a widget with 2 child widgets and a face with 3 parts reports 5 children.
gint control_get_n_children(AtkObject* object) {
    const gint children = control_parent_class->get_n_children(object);
    const AccessibleFace* face = face_of_accessible(object);
    return children + (face != nullptr ? static_cast<gint>(face->parts.size()) : 0);
}

// Example: with 2 container children, index 1 goes to the container, index 3 returns parts[1], and
// index 5 returns null; the part is returned with a new reference.
AtkObject* control_ref_child(AtkObject* object, gint index) {
    if (index < 0) {
        return nullptr;
    }
    const gint children = control_parent_class->get_n_children(object);
    if (index < children) {
        return control_parent_class->ref_child(object, index);
    }
    const AccessibleFace* face = face_of_accessible(object);
    const auto part = static_cast<std::size_t>(index - children);
    if (face == nullptr || part >= face->parts.size()) {
        return nullptr;
    }
    return ATK_OBJECT(g_object_ref(face->parts[part]));
}

void control_class_init(gpointer klass, gpointer) {
    control_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    AtkObjectClass* atk_class = ATK_OBJECT_CLASS(klass);
    atk_class->initialize = control_initialize;
    atk_class->get_n_children = control_get_n_children;
    atk_class->ref_child = control_ref_child;
}

// Registered once, on first use; deriving from the container accessible keeps the widget's real
// child widgets listed.
GType control_accessible_type() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(ControlAccessibleClass);
        info.class_init = control_class_init;
        info.instance_size = sizeof(ControlAccessible);
        return g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "PictrawlControlAccessible",
                                      &info, GTypeFlags(0));
    }();
    return type;
}

// --- a push button: a control with one action, "click" ----------------------

struct ButtonAccessible {
    ControlAccessible parent;
};
struct ButtonAccessibleClass {
    ControlAccessibleClass parent;
};

// Index 0 is the only action; a widget that is insensitive or hidden refuses it just as a pointer
// click would.
gboolean button_do_action(AtkAction* action, gint index) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    const AccessibleFace* face = face_of(widget);
    // As a click of the pointer: not on a disabled or hidden button.
    if (index != 0 || face == nullptr || !face->click || !gtk_widget_is_sensitive(widget) ||
        !gtk_widget_get_visible(widget)) {
        return FALSE;
    }
    face->click();
    return TRUE;
}

gint button_get_n_actions(AtkAction* action) {
    const AccessibleFace* face = face_of_accessible(ATK_OBJECT(action));
    return face != nullptr && face->click ? 1 : 0;
}

// The same function serves as the localized name, so "click" is reported untranslated.
const gchar* button_get_action_name(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}

// Description and keybinding are empty strings for index 0 and null for any other index.
const gchar* button_get_action_text(AtkAction*, gint index) {
    return index == 0 ? "" : nullptr;
}

void button_action_init(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = button_do_action;
    action->get_n_actions = button_get_n_actions;
    action->get_name = button_get_action_name;
    action->get_description = button_get_action_text;
    action->get_keybinding = button_get_action_text;
    action->get_localized_name = button_get_action_name;
}

// Derived from the control type, so a button keeps the face's role, name and parts and only adds
// the action interface.
GType button_accessible_type() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(ButtonAccessibleClass);
        info.instance_size = sizeof(ButtonAccessible);
        const GType registered = g_type_register_static(
            control_accessible_type(), "PictrawlButtonAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo action{button_action_init, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_ACTION, &action);
        return registered;
    }();
    return type;
}

// --- a part of a status bar: a label inside it, shown as the bar is --------

struct PartAccessible {
    // A plain accessible object with no widget behind it; its parent is set by new_part.
    AtkObject parent;
};
struct PartAccessibleClass {
    AtkObjectClass parent;
};

AtkObjectClass* part_parent_class = nullptr;

// Parts have no widget to locate them, so the index is found by scanning the parent's children;
// each referenced child is released, and -1 means no parent or not found.
gint part_index_in_parent(AtkObject* object) {
    AtkObject* parent = atk_object_get_parent(object);
    if (parent == nullptr) {
        return -1;
    }
    const gint count = atk_object_get_n_accessible_children(parent);
    for (gint i = 0; i < count; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(parent, i);
        const bool found = child == object;
        if (child != nullptr) {
            g_object_unref(child);
        }
        if (found) {
            return i;
        }
    }
    return -1;
}

// Only these four states are copied from the bar, so a part shows and hides exactly as its status
// bar does.
AtkStateSet* part_ref_state_set(AtkObject* object) {
    AtkStateSet* states = part_parent_class->ref_state_set(object);
    if (AtkObject* parent = atk_object_get_parent(object)) {
        AtkStateSet* of_bar = atk_object_ref_state_set(parent);
        for (const AtkStateType state :
             {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE}) {
            if (of_bar != nullptr && atk_state_set_contains_state(of_bar, state)) {
                atk_state_set_add_state(states, state);
            }
        }
        if (of_bar != nullptr) {
            g_object_unref(of_bar);
        }
    }
    return states;
}

void part_class_init(gpointer klass, gpointer) {
    part_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    AtkObjectClass* atk_class = ATK_OBJECT_CLASS(klass);
    atk_class->get_index_in_parent = part_index_in_parent;
    atk_class->ref_state_set = part_ref_state_set;
}

GType part_accessible_type() {
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(PartAccessibleClass);
        info.class_init = part_class_init;
        info.instance_size = sizeof(PartAccessible);
        return g_type_register_static(ATK_TYPE_OBJECT, "PictrawlPartAccessible", &info,
                                      GTypeFlags(0));
    }();
    return type;
}

// The single reference from g_object_new is the one that face->parts keeps.
AtkObject* new_part(AtkObject* bar, const std::string& text) {
    AtkObject* part = ATK_OBJECT(g_object_new(part_accessible_type(), nullptr));
    atk_object_set_role(part, ATK_ROLE_LABEL);
    atk_object_set_name(part, text.c_str());
    atk_object_set_parent(part, bar);
    return part;
}

// --- the hooked factory -----------------------------------------------------

using GetAccessible = AtkObject* (*)(GtkWidget*);

// The factory each hooked class had before.
std::map<GType, GetAccessible>& original_factories() {
    // Keyed by the exact class type that was hooked, holding that class's previous get_accessible.
    static std::map<GType, GetAccessible> factories;
    return factories;
}

// Widgets with a face get the lazily built object of this file; every other widget walks up its
// type chain to the nearest hooked class and calls the factory saved for it.
AtkObject* get_accessible(GtkWidget* widget) {
    if (AccessibleFace* face = face_of(widget)) {
        if (face->accessible == nullptr) {
            const GType type = face->role == AccessibleRole::push_button
                                   ? button_accessible_type()
                                   : control_accessible_type();
            // As the toolkit makes its own: bound to the widget, then set up.
            AtkObject* accessible = ATK_OBJECT(g_object_new(type, "widget", widget, nullptr));
            // Stored before initialization so that a request made during setup finds this object
            // rather than building a second one.
            face->accessible = accessible;
            atk_object_initialize(accessible, widget);
        }
        return face->accessible;
    }
    for (GType type = G_TYPE_FROM_INSTANCE(widget); type != 0; type = g_type_parent(type)) {
        const auto it = original_factories().find(type);
        if (it != original_factories().end()) {
            return it->second(widget);
        }
    }
    return nullptr;  // not reached: only hooked classes call here
}

// Returns early when the class already uses get_accessible; otherwise get_accessible would be
// saved as its own original and recurse without end.
void hook_factory_of(GtkWidget* widget) {
    GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(widget);
    if (klass->get_accessible == get_accessible) {
        return;
    }
    original_factories()[G_TYPE_FROM_CLASS(klass)] = klass->get_accessible;
    klass->get_accessible = get_accessible;
}

// The bus may keep the objects after the widget is gone: they lose it then.
void release_on_destroy(GtkWidget* widget, gpointer) {
    if (AccessibleFace* face = face_of(widget)) {
        face->release();
    }
}

void delete_face(gpointer face) {
    delete static_cast<AccessibleFace*>(face);
}

// Null for a null window, or for a window that was never exposed.
AccessibleFace* live_face(wxWindow* control) {
    return control != nullptr ? face_of(control->GetHandle()) : nullptr;
}

}  // namespace

// A second call on an exposed widget changes nothing, so the first role and name stay and the
// destroy handler is connected only once.
void expose_control(wxWindow* control, AccessibleRole role, const wxString& name) {
    GtkWidget* widget = control != nullptr ? control->GetHandle() : nullptr;
    if (widget == nullptr || face_of(widget) != nullptr) {
        return;
    }
    auto* face = new AccessibleFace;
    face->role = role;
    face->name = name.utf8_string();
    g_object_set_data_full(G_OBJECT(widget), kFaceKey, face, delete_face);
    g_signal_connect(widget, "destroy", G_CALLBACK(release_on_destroy), nullptr);
    hook_factory_of(widget);
    // Made now, before anything can ask for the toolkit's own.
    (void)gtk_widget_get_accessible(widget);
}

// The name is stored even before the object exists, so control_initialize will use it later.
void set_accessible_name(wxWindow* control, const wxString& name) {
    AccessibleFace* face = live_face(control);
    if (face == nullptr) {
        return;
    }
    face->name = name.utf8_string();
    if (face->accessible == nullptr) {
        return;
    }
    atk_object_set_name(face->accessible, face->name.c_str());
    // The relation set comes back with a new reference, released after the targets are renamed.
    AtkRelationSet* relations = atk_object_ref_relation_set(face->accessible);
    if (AtkRelation* named =
            atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABEL_FOR)) {
        GPtrArray* controls = atk_relation_get_target(named);
        for (guint i = 0; i < controls->len; ++i) {
            atk_object_set_name(ATK_OBJECT(g_ptr_array_index(controls, i)), face->name.c_str());
        }
    }
    g_object_unref(relations);
}

// Nothing happens unless the label's object already exists; the relation is added in both
// directions.
void relate_label(wxWindow* label, wxWindow* control) {
    const AccessibleFace* face = live_face(label);
    // The toolkit's widget that takes the input (an edit box's text, not the
    // frame round it).
    GtkWidget* widget = control != nullptr ? control->GetConnectWidget() : nullptr;
    if (face == nullptr || face->accessible == nullptr || widget == nullptr) {
        return;
    }
    AtkObject* labelled = gtk_widget_get_accessible(widget);
    atk_object_set_name(labelled, face->name.c_str());
    atk_object_add_relationship(labelled, ATK_RELATION_LABELLED_BY, face->accessible);
    atk_object_add_relationship(face->accessible, ATK_RELATION_LABEL_FOR, labelled);
}

void set_accessible_click(wxWindow* control, std::function<void()> click) {
    if (AccessibleFace* face = live_face(control)) {
        face->click = std::move(click);
    }
}

// first is the child index of parts[0]. Example: 2 widget children and 3 parts give 5 children and
// first 2; the removals emit indices 4, 3, 2, and two new texts emit adds at 2 and 3.
void set_accessible_parts(wxWindow* control, const std::vector<wxString>& texts) {
    AccessibleFace* face = live_face(control);
    if (face == nullptr || face->accessible == nullptr) {
        return;
    }
    AtkObject* bar = face->accessible;
    const gint first =
        atk_object_get_n_accessible_children(bar) - static_cast<gint>(face->parts.size());
    while (!face->parts.empty()) {
        AtkObject* part = face->parts.back();
        face->parts.pop_back();
        // Each removal is announced after the pop, so the child count matches the index being
        // reported.
        g_signal_emit_by_name(bar, "children-changed::remove",
                              first + static_cast<gint>(face->parts.size()), part);
        g_object_unref(part);
    }
    for (const wxString& text : texts) {
        face->parts.push_back(new_part(bar, text.utf8_string()));
        g_signal_emit_by_name(bar, "children-changed::add",
                              first + static_cast<gint>(face->parts.size()) - 1,
                              face->parts.back());
    }
}

// Negative or out-of-range indices are ignored; the object of the bar does not need to exist yet.
void set_accessible_part_text(wxWindow* control, int part, const wxString& text) {
    AccessibleFace* face = live_face(control);
    if (face != nullptr && part >= 0 && static_cast<std::size_t>(part) < face->parts.size()) {
        atk_object_set_name(face->parts[static_cast<std::size_t>(part)],
                            text.utf8_string().c_str());
    }
}

// The toolkit's own object is used unchanged except for role, name and description; the window's
// class is not hooked.
void expose_alert(wxTopLevelWindow* box, const wxString& title, const wxString& text) {
    GtkWidget* widget = box != nullptr ? box->GetHandle() : nullptr;
    if (widget == nullptr) {
        return;
    }
    // A real toolkit window: its own object, which lists the box's text
    // and buttons, takes the role of an alert.
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    atk_object_set_name(accessible, title.utf8_string().c_str());
    atk_object_set_description(accessible, text.utf8_string().c_str());
}

}  // namespace platform::ui::detail
