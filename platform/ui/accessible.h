#pragma once
// What assistive technologies (a screen reader, over the desktop's
// accessibility bus) learn of the layer's own controls (private). The
// toolkit's native controls (buttons, edit boxes, the toolbar) describe
// themselves; the labels, picture buttons, group boxes and status bars are
// drawn by the layer, so it gives them their role, name, parts and click
// action here, and marks its message boxes as alerts. Names are UTF-8 (the
// toolkit's strings). Window thread only.

#include <functional>
#include <vector>

#include <wx/string.h>

class wxWindow;
class wxTopLevelWindow;

namespace platform::ui::detail {

enum class AccessibleRole { label, push_button, panel, status_bar };

// Gives a control the layer draws (a plain toolkit window) the role and name
// it is exposed with. Once, right after the control was made.
void expose_control(wxWindow* control, AccessibleRole role, const wxString& name);

// A new name: a label's text, a button's caption. Listeners are told; the
// controls a label names go by its new text too.
void set_accessible_name(wxWindow* control, const wxString& name);

// `label` (a label the layer draws) names `control` (any control): the
// control goes by the label's text, and the two are related as label and
// labelled, so that a screen reader reads the label with the control.
void relate_label(wxWindow* label, wxWindow* control);

// The click action of a push button. `click` runs inside the request that
// asked for it: what the click starts must run after the request (the
// windows' click handlers do, event_dispatch.h).
void set_accessible_click(wxWindow* control, std::function<void()> click);

// The parts of a status bar, each exposed as a label inside it with the
// part's text; the second form sets the text of one part.
void set_accessible_parts(wxWindow* control, const std::vector<wxString>& texts);
void set_accessible_part_text(wxWindow* control, int part, const wxString& text);

// A message box: an alert named by its title, described by its text.
void expose_alert(wxTopLevelWindow* box, const wxString& title, const wxString& text);

}  // namespace platform::ui::detail
