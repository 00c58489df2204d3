#pragma once
// Reads the test program's own windows as a screen reader does: over the
// desktop's accessibility bus (tools/desktop_session.sh starts it), from a
// thread of the probe's own, while the window thread dispatches its events
// (the toolkit's accessibility bridge answers there).
//
// The bridge registers the program and exposes its windows while the window
// thread runs: a wait for something on the bus looks again whenever a window
// event of the bus arrives (and, as a backstop for an event sent before the
// bridge knew of the probe, a few times a second), and gives up only after a
// deadline that only a hang reaches.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// How long the probe waits for anything before it counts as a hang.
inline constexpr int kAccessibilityDeadlineSeconds = 30;

// One object as read from the bus, with the objects inside it.
struct AccessibleNode {
    std::string bus;   // the application's name on the bus
    std::string path;  // the object's path
    std::string role;  // the role's name: "alert", "push button", "label", "statusbar", ...
    std::string name;  // UTF-8
    std::string description;
    std::vector<std::string> actions;  // the names of its actions
    std::vector<std::string> states;   // the names of its states: "showing", "enabled", ...
    std::vector<AccessibleNode> children;

    bool has_state(std::string_view state) const;
    // Depth first, this one included: the first object with `role`, and
    // with `name` when one is given.
    const AccessibleNode* find(std::string_view role,
                               std::optional<std::string_view> name = std::nullopt) const;
    // The names of every object with `role`, depth first.
    std::vector<std::string> names_of(std::string_view role) const;
    // The tree as indented lines of role, name and actions (failure messages).
    std::string describe(int indent = 0) const;
};

// The bus as the probe's thread sees it. Probe thread only.
class AccessibilityBus {
  public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // False when the bus cannot be reached (not a desktop session).
    bool connected() const;

    // The top-level objects of this program (windows, dialogs, alerts),
    // each read whole, once `matches` holds for one of them: that one.
    // nullopt when none did before the deadline.
    std::optional<AccessibleNode> wait_for_window(
        const std::function<bool(const AccessibleNode&)>& matches);
    // What the last wait read of every top-level object (failure messages).
    std::string last_seen() const;

    // Asks for the action named `action` of `node` (as a screen reader's
    // user does); false when it has no such action or the request fails.
    // The bridge answers before the action runs: what it did shows in the
    // program.
    bool do_action(const AccessibleNode& node, std::string_view action);

    // Asks for the role of `node` once more (as a screen reader does after
    // an action); false when the program gave no answer before the deadline.
    bool answers(const AccessibleNode& node);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs `work` with the bus on a thread of its own from construction on; the
// bus connection closes when the work returns.
//
// A window thread that stops for good (a deadlock) cannot be waited out by
// anything on it: once the work has returned, the probe's thread waits a
// hang-length deadline for the window thread to take a task, and when it
// does not, ends the test program with a failure instead of hanging it.
class AccessibilityProbe {
  public:
    explicit AccessibilityProbe(std::function<void(AccessibilityBus&)> work);
    ~AccessibilityProbe();  // finish(), if not done yet
    AccessibilityProbe(const AccessibilityProbe&) = delete;
    AccessibilityProbe& operator=(const AccessibilityProbe&) = delete;

    // Window thread: dispatches events until the work has returned. False
    // when it has not after a hang-length deadline (its thread is still
    // joined: every wait of the work is bounded).
    bool finish();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// True when the test runs in the desktop session (tools/desktop_session.sh),
// where the accessibility bus is up.
bool in_desktop_session();

}  // namespace test_support
