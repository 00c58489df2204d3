/*
 * Builds control entries with make_control and checks a whole WindowLayout before it is built.
 * validate_layout reads the controls in table order and records each name only after that control
 * passes its checks, so a parent lookup finds only earlier controls. Naming labels are checked in
 * a second pass, so a label may stand before or after the control it names. The first rule that
 * fails is returned.
 */
#include "platform/ui/layout.h"

#include <map>

#include "platform/text.h"

namespace platform::ui {

namespace {
Status refuse(const std::string& name, const char* why) {
    // Names are GBK, and the message carries them as UTF-8.
    return Status(Errc::invalid_argument, "control \"" + gbk_to_utf8(name) + "\": " + why);
}
bool can_hold_children(ControlKind kind) {
    return kind == ControlKind::group_box || kind == ControlKind::picture_box;
}
}  // namespace

ControlLayout make_control(ControlKind kind, std::string name, int x, int y, int width, int height,
                           std::string text, std::string parent) {
    ControlLayout layout;
    layout.kind = kind;
    layout.name = std::move(name);
    layout.parent = std::move(parent);
    layout.x = x;
    layout.y = y;
    layout.width = width;
    layout.height = height;
    layout.text = std::move(text);
    return layout;
}

Status validate_layout(const WindowLayout& layout) {
    // Zero sizes are accepted; only negative ones fail.
    if (layout.width < 0 || layout.height < 0) {
        return Status(Errc::invalid_argument, "window size is negative");
    }
    std::map<std::string, ControlKind> seen;
    for (const ControlLayout& control : layout.controls) {
        if (control.name.empty()) {
            return Status(Errc::invalid_argument, "a control has no name");
        }
        if (seen.contains(control.name)) {
            return refuse(control.name, "name used twice");
        }
        if (control.width < 0 || control.height < 0) {
            return refuse(control.name, "size is negative");
        }
        if (!control.parent.empty()) {
            const auto parent = seen.find(control.parent);
            if (parent == seen.end()) {
                return refuse(control.name, "parent unknown or declared after it");
            }
            if (!can_hold_children(parent->second)) {
                return refuse(control.name, "parent cannot hold controls");
            }
        }
        if (control.kind == ControlKind::tool_bar) {
            for (const ToolButton& tool : control.tools) {
                if (tool.separator) {
                    continue;
                }
                // Separators carry no picture and -1 means none; any other index must be below
                // strip_count, so a strip of 4 takes indexes 0..3.
                if (tool.picture >= 0 && tool.picture >= control.strip_count) {
                    return refuse(control.name, "picture index outside the strip");
                }
            }
        }
        if (control.kind == ControlKind::status_bar && control.part_widths.empty()) {
            return refuse(control.name, "status bar without parts");
        }
        // Recorded only after every check passes, so a control cannot name itself as its parent.
        seen.emplace(control.name, control.kind);
    }
    for (const ControlLayout& control : layout.controls) {
        if (!control.labelled_by.empty()) {
            const auto label = seen.find(control.labelled_by);
            if (label == seen.end() || label->second != ControlKind::label) {
                return refuse(control.name, "labelled by no label of the window");
            }
        }
    }
    std::map<std::string, int> timer_names;
    for (const TimerLayout& timer : layout.timers) {
        // Counts each name; the second use of any name, including an empty one, fails.
        if (++timer_names[timer.name] > 1) {
            return Status(Errc::invalid_argument, "timer name used twice");
        }
    }
    return Status::success();
}

}  // namespace platform::ui
