/*
 * Reads this program's own accessible windows over the AT-SPI accessibility bus, from a thread
 * that is not the window thread. AccessibilityBus finds the bus address through the session bus
 * and connects to it on a private main context. It subscribes to window events and asks the
 * registry to send them. wait_for_window then finds the program among the registry's applications
 * by process id, reads each top-level object into an AccessibleNode tree and, between looks, runs
 * its own context until an event or a backstop timer. AccessibilityProbe runs the caller's work
 * with such a bus on its own thread, and finish lets the window thread dispatch events until that
 * work is done.
 */
#include "tests/ui/accessibility_probe.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/ui/event_wait.h"
#include "platform/ui/window_thread.h"

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Bus names and interfaces used by the calls below; kAction is also the string looked for in a
// GetInterfaces reply before any action is read.
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kAction = "org.a11y.atspi.Action";
// A call the bridge answers once the window thread dispatches.
constexpr int kCallTimeoutMs = kAccessibilityDeadlineSeconds * 1000;
// Looks again this often when no event of the bus arrives.
constexpr std::chrono::milliseconds kBackstop{200};
// A tree deeper or larger than this is a fault of the tree.
constexpr int kMaxDepth = 40;
// Shared by every object under one window through the budget that read decrements, so one runaway
// tree cannot make a look endless.
constexpr int kMaxNodes = 5000;

// The state bits of the bus (AT-SPI's state numbers) the tests read.
struct StateName {
    // Position in the state bit set: word bit/32, bit bit%32. For example, 12 ("focused") is bit
    // 12 of word 0.
    int bit;
    const char* name;
};
// Only these states get names; any other bit set in a GetState reply is dropped.
constexpr StateName kStates[] = {{1, "active"},   {8, "enabled"}, {11, "focusable"},
                                 {12, "focused"}, {16, "modal"},  {24, "sensitive"},
                                 {25, "showing"}, {30, "visible"}};

// The accessibility bus is a bus of its own; the session bus's org.a11y.Bus reports its address.
// An empty result, when the session bus or the call fails, leaves the constructor unconnected.
std::string accessibility_bus_address() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session == nullptr) {
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    g_object_unref(session);
    if (reply == nullptr) {
        return {};
    }
    const gchar* address = nullptr;
    // "&s" borrows the string from the reply, so it is copied into result before the reply is
    // released.
    g_variant_get(reply, "(&s)", &address);
    std::string result = address != nullptr ? address : "";
    g_variant_unref(reply);
    return result;
}

}  // namespace

// Only the exact value "started" counts; an unset or other value skips the desktop tests.
bool in_desktop_session() {
    const char* session = std::getenv("PICTRAWL_DESKTOP_SESSION");
    return session != nullptr && std::string(session) == "started";
}

// --- AccessibleNode ------------------------------------------------------------

bool AccessibleNode::has_state(std::string_view state) const {
    // Exact match against the names state_names produced, so only the names in kStates can ever be
    // found.
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Checks this node before its children, in child order, so the first match in pre-order wins.
// Without a name, the role alone decides.
const AccessibleNode* AccessibleNode::find(std::string_view wanted_role,
                                           std::optional<std::string_view> wanted_name) const {
    if (role == wanted_role && (!wanted_name || name == *wanted_name)) {
        return this;
    }
    for (const AccessibleNode& child : children) {
        if (const AccessibleNode* found = child.find(wanted_role, wanted_name)) {
            return found;
        }
    }
    return nullptr;
}

// Pre-order, so a parent's name comes before its descendants'. An object with the role but an
// empty name still adds an empty string.
std::vector<std::string> AccessibleNode::names_of(std::string_view wanted_role) const {
    std::vector<std::string> names;
    if (role == wanted_role) {
        names.push_back(name);
    }
    for (const AccessibleNode& child : children) {
        for (std::string& n : child.names_of(wanted_role)) {
            names.push_back(std::move(n));
        }
    }
    return names;
}

// Each level indents two more spaces. A child at indent 1 with one action gives `  [push button]
// "OK" <click>` followed by a newline.
std::string AccessibleNode::describe(int indent) const {
    std::string out(static_cast<std::size_t>(indent) * 2, ' ');
    out += "[" + role + "] \"" + name + "\"";
    for (const std::string& action : actions) {
        out += " <" + action + ">";
    }
    out += "\n";
    for (const AccessibleNode& child : children) {
        out += child.describe(indent + 1);
    }
    return out;
}

// --- AccessibilityBus ----------------------------------------------------------

struct AccessibilityBus::State {
    // Pushed as the thread-default context in the constructor, so the signal callback and the
    // backstop timer run only while this thread iterates it.
    GMainContext* context = nullptr;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    // Raised by the signal callback; wait_for_event wakes when it differs from the value it saw on
    // entry.
    unsigned events = 0;  // window events seen (counted on this thread)
    // Cached once found: find_application returns at once after that and searches the registry no
    // more.
    std::string app_bus;  // this program's name on the bus, once found
    std::string app_path;
    // Rebuilt on each pass of wait_for_window, so it holds only the last look.
    std::string last_seen;  // the windows the last look read

    // A call on the bus; null when it fails.
    GVariant* call(const std::string& name, const std::string& path, const char* interface,
                   const char* method, GVariant* args, const char* reply_type) const {
        // Blocks for up to the call timeout. A failed call, or a reply of another type than
        // reply_type, yields null, and every caller treats that as an empty answer.
        return g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, args,
                                           G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                           kCallTimeoutMs, nullptr, nullptr);
    }

    // Empty on failure; answers relies on this, since a role name is never empty.
    std::string string_call(const std::string& name, const std::string& path,
                            const char* method) const {
        GVariant* reply = call(name, path, kAccessible, method, nullptr, "(s)");
        if (reply == nullptr) {
            return {};
        }
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        std::string result = text != nullptr ? text : "";
        g_variant_unref(reply);
        return result;
    }

    // Reads a property of the Accessible interface; the result is empty when the call fails or the
    // value is not a string.
    std::string string_property(const std::string& name, const std::string& path,
                                const char* property) const {
        GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kAccessible, property), "(v)");
        if (reply == nullptr) {
            return {};
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        std::string result;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            result = g_variant_get_string(value, nullptr);
        }
        g_variant_unref(value);
        g_variant_unref(reply);
        return result;
    }

    // Pairs of bus name and object path, because a child may live on another connection than its
    // parent. Empty when the call fails.
    std::vector<std::pair<std::string, std::string>> children_of(const std::string& name,
                                                                 const std::string& path) const {
        std::vector<std::pair<std::string, std::string>> children;
        GVariant* reply = call(name, path, kAccessible, "GetChildren", nullptr, "(a(so))");
        if (reply == nullptr) {
            return children;
        }
        GVariantIter* iter = nullptr;
        const gchar* child_name = nullptr;
        const gchar* child_path = nullptr;
        g_variant_get(reply, "(a(so))", &iter);
        while (g_variant_iter_next(iter, "(&s&o)", &child_name, &child_path)) {
            children.emplace_back(child_name, child_path);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return children;
    }

    // The reply must hold exactly one array of strings in `format`; the caller still owns the
    // reply and releases it.
    std::vector<std::string> strings_of(GVariant* reply, const char* format) const {
        std::vector<std::string> out;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, format, &iter);
        const gchar* text = nullptr;
        while (g_variant_iter_next(iter, "&s", &text)) {
            out.emplace_back(text);
        }
        g_variant_iter_free(iter);
        return out;
    }

    // The actions' own names (GetActions lists their localized names).
    std::vector<std::string> action_names(const std::string& name, const std::string& path) const {
        std::vector<std::string> names;
        // A count that is missing or not an int32 counts as zero, so the object then has no
        // actions.
        GVariant* count = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kAction, "NActions"), "(v)");
        if (count == nullptr) {
            return names;
        }
        GVariant* value = nullptr;
        g_variant_get(count, "(v)", &value);
        const gint32 n =
            g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value) : 0;
        g_variant_unref(value);
        g_variant_unref(count);
        // A GetName that fails still adds an empty entry, so each name stays at its action's
        // index; do_action passes that position to DoAction.
        for (gint32 i = 0; i < n; ++i) {
            GVariant* reply = call(name, path, kAction, "GetName", g_variant_new("(i)", i), "(s)");
            const gchar* action = nullptr;
            if (reply != nullptr) {
                g_variant_get(reply, "(&s)", &action);
            }
            names.emplace_back(action != nullptr ? action : "");
            if (reply != nullptr) {
                g_variant_unref(reply);
            }
        }
        return names;
    }

    std::vector<std::string> state_names(const std::string& name, const std::string& path) const {
        std::vector<std::string> names;
        GVariant* reply = call(name, path, kAccessible, "GetState", nullptr, "(au)");
        if (reply == nullptr) {
            return names;
        }
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(au)", &iter);
        guint32 word = 0;
        std::vector<guint32> words;
        while (g_variant_iter_next(iter, "u", &word)) {
            words.push_back(word);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        for (const StateName& state : kStates) {
            // Bits beyond the words the reply sent count as unset. With one word, bit 30
            // ("visible") is read from words[0].
            const auto w = static_cast<std::size_t>(state.bit / 32);
            if (w < words.size() && (words[w] >> (state.bit % 32) & 1u) != 0) {
                names.emplace_back(state.name);
            }
        }
        return names;
    }

    // The object itself is always read whole; depth only stops descent into children. The budget
    // is shared by reference across the whole window and goes down before each child. Starting
    // from 5000, the 5001st child takes it to -1 and is skipped, along with every later child at
    // every level.
    AccessibleNode read(const std::string& name, const std::string& path, int depth,
                        int& budget) const {
        AccessibleNode node;
        node.bus = name;
        node.path = path;
        node.role = string_call(name, path, "GetRoleName");
        node.name = string_property(name, path, "Name");
        node.description = string_property(name, path, "Description");
        node.states = state_names(name, path);
        if (GVariant* reply = call(name, path, kAccessible, "GetInterfaces", nullptr, "(as)")) {
            const std::vector<std::string> interfaces = strings_of(reply, "(as)");
            g_variant_unref(reply);
            if (std::find(interfaces.begin(), interfaces.end(), kAction) != interfaces.end()) {
                node.actions = action_names(name, path);
            }
        }
        if (depth >= kMaxDepth) {
            return node;
        }
        for (const auto& [child_name, child_path] : children_of(name, path)) {
            if (--budget < 0) {
                break;
            }
            node.children.push_back(read(child_name, child_path, depth + 1, budget));
        }
        return node;
    }

    // This program among the applications the registry lists.
    bool find_application() {
        if (!app_bus.empty()) {
            return true;
        }
        // The registry root's children are the applications. Each one's process id comes from the
        // bus daemon, and the one whose id equals getpid() is this program. A failed lookup is
        // simply skipped, and the next look tries again.
        for (const auto& [name, path] : children_of(kRegistry, "/org/a11y/atspi/accessible/root")) {
            GVariant* pid =
                call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
            if (pid == nullptr) {
                continue;
            }
            guint32 value = 0;
            g_variant_get(pid, "(u)", &value);
            g_variant_unref(pid);
            if (value == static_cast<guint32>(::getpid())) {
                app_bus = name;
                app_path = path;
                return true;
            }
        }
        return false;
    }

    // Blocks until a window event of the bus arrives or the backstop passes.
    void wait_for_event() {
        bool passed = false;
        // The flag lives on this stack, so the timer is destroyed before returning; without that,
        // a later iteration of the context could fire it into a dead frame.
        GSource* timer = g_timeout_source_new(static_cast<guint>(kBackstop.count()));
        g_source_set_callback(
            timer,
            +[](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &passed, nullptr);
        g_source_attach(timer, context);
        const unsigned seen = events;
        // One blocking iteration may dispatch unrelated sources, so both conditions are checked
        // again after each iteration.
        while (!passed && events == seen) {
            g_main_context_iteration(context, TRUE);
        }
        g_source_destroy(timer);
        g_source_unref(timer);
    }
};

// The context is pushed before connecting and subscribing, so the connection's signals are
// dispatched to it. When any step fails, bus stays null and every later call returns early.
AccessibilityBus::AccessibilityBus() : state_(std::make_unique<State>()) {
    state_->context = g_main_context_new();
    g_main_context_push_thread_default(state_->context);
    const std::string address = accessibility_bus_address();
    if (address.empty()) {
        return;
    }
    // Authenticates as a client and says hello to the bus daemon, which gives the connection a
    // unique name and lets it call the registry and the daemon.
    state_->bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (state_->bus == nullptr) {
        return;
    }
    // Windows that come, go or become active wake a wait; the bridges send
    // these events once a listener has asked the registry for them.
    state_->subscription = g_dbus_connection_signal_subscribe(
        state_->bus, nullptr, "org.a11y.atspi.Event.Window", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
            gpointer self) { ++static_cast<State*>(self)->events; },
        state_.get(), nullptr);
    // Makes the bridges emit window events; the reply is ignored, and if the call fails, only the
    // backstop wakes waits.
    if (GVariant* reply = g_dbus_connection_call_sync(
            state_->bus, kRegistry, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
            "RegisterEvent",
            g_variant_new("(s@ass)", "window:", g_variant_new_strv(nullptr, 0), ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr)) {
        g_variant_unref(reply);
    }
}

// Unsubscribes before closing, then drains the context so queued dispatches run before it is
// released. The pop must happen on the thread that pushed, so the bus is destroyed on the thread
// that built it.
AccessibilityBus::~AccessibilityBus() {
    if (state_->bus != nullptr) {
        if (state_->subscription != 0) {
            g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
        }
        (void)g_dbus_connection_close_sync(state_->bus, nullptr, nullptr);
        g_object_unref(state_->bus);
    }
    // Whatever the closed connection still had queued for this context.
    while (g_main_context_iteration(state_->context, FALSE)) {
    }
    g_main_context_pop_thread_default(state_->context);
    g_main_context_unref(state_->context);
}

bool AccessibilityBus::connected() const {
    return state_->bus != nullptr;
}

std::optional<AccessibleNode> AccessibilityBus::wait_for_window(
    const std::function<bool(const AccessibleNode&)>& matches) {
    if (state_->bus == nullptr) {
        return std::nullopt;
    }
    // The deadline is checked only after a full look, so at least one look happens. A look can
    // itself last long, because each call has its own timeout.
    const auto deadline = Clock::now() + std::chrono::seconds(kAccessibilityDeadlineSeconds);
    for (;;) {
        if (state_->find_application()) {
            state_->last_seen.clear();
            for (const auto& [name, path] :
                 state_->children_of(state_->app_bus, state_->app_path)) {
                // Each top-level object gets a fresh budget, so one large window cannot starve the
                // next.
                int budget = kMaxNodes;
                AccessibleNode window = state_->read(name, path, 0, budget);
                if (matches(window)) {
                    return window;
                }
                state_->last_seen += window.describe();
            }
        } else {
            // Replaces the text of any earlier look, so the failure message says why nothing was
            // read.
            state_->last_seen = "(this program is not registered on the bus)\n";
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        state_->wait_for_event();
    }
}

std::string AccessibilityBus::last_seen() const {
    return state_->bus == nullptr ? "(no accessibility bus)\n" : state_->last_seen;
}

bool AccessibilityBus::do_action(const AccessibleNode& node, std::string_view action) {
    if (state_->bus == nullptr) {
        return false;
    }
    // The names are read again, not taken from node.actions, so the index matches the object's
    // current actions. For names {"click"}, "click" becomes DoAction(0).
    const std::vector<std::string> names = state_->action_names(node.bus, node.path);
    const auto it = std::find(names.begin(), names.end(), action);
    if (it == names.end()) {
        return false;
    }
    GVariant* reply =
        state_->call(node.bus, node.path, kAction, "DoAction",
                     g_variant_new("(i)", static_cast<gint32>(it - names.begin())), "(b)");
    if (reply == nullptr) {
        return false;
    }
    gboolean done = FALSE;
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
    // True only when the bridge's boolean reply says yes; a failed call or a false reply both give
    // false.
    return done != FALSE;
}

// Any failed or empty reply, as well as no bus, gives false.
bool AccessibilityBus::answers(const AccessibleNode& node) {
    // Every object has a role name: an empty one is no answer.
    return state_->bus != nullptr &&
           !state_->string_call(node.bus, node.path, "GetRoleName").empty();
}

// --- AccessibilityProbe --------------------------------------------------------

namespace {

// The probe's thread, once its work has returned: the window thread must take
// a task within the deadline, or it hangs and the test program ends.
void end_program_if_window_thread_hangs() {
    // Runs on the probe thread after the bus is gone. It posts a task and waits up to the deadline
    // for the window thread to run it; if it does not, it names the current test and exits at
    // once. stderr is flushed first because _Exit does not flush stdio.
    const platform::ui::Completion taken;
    platform::ui::post_to_window_thread([taken] { taken.signal(); });
    if (taken.block_until_signalled(std::chrono::seconds(kAccessibilityDeadlineSeconds))) {
        return;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr,
                 "%s.%s: the window thread has taken no task for %d s after the accessibility "
                 "probe's work: it hangs; the test program ends\n",
                 test != nullptr ? test->test_suite_name() : "?",
                 test != nullptr ? test->name() : "?", kAccessibilityDeadlineSeconds);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

// done is signalled by the probe thread only after its bus is destroyed and the hang check has
// passed.
struct AccessibilityProbe::State {
    platform::ui::Completion done;
    std::thread thread;
};

AccessibilityProbe::AccessibilityProbe(std::function<void(AccessibilityBus&)> work)
    : state_(std::make_shared<State>()) {
    state_->thread = std::thread([work = std::move(work), done = state_->done] {
        {
            // The inner block destroys the bus, closing the connection and popping its context, on
            // the probe thread before the hang check starts.
            AccessibilityBus bus;
            work(bus);
        }
        end_program_if_window_thread_hangs();
        done.signal();
    });
}

AccessibilityProbe::~AccessibilityProbe() {
    (void)finish();
}

// Returns true at once when already joined. The window thread must dispatch while it waits, since
// the bridge answers there. The first wait allows four deadlines (120 s at 30 s each), and its
// outcome is the result.
bool AccessibilityProbe::finish() {
    if (!state_->thread.joinable()) {
        return true;
    }
    // Every wait of the work ends by its own deadline; this one is longer.
    const bool ended =
        platform::ui::run_events_until([this] { return state_->done.signalled(); },
                                       std::chrono::seconds(4 * kAccessibilityDeadlineSeconds));
    // Keeps dispatching in deadline-long rounds until the work is done, so join never blocks a
    // window thread that is no longer dispatching.
    while (!state_->done.signalled()) {
        platform::ui::run_events_until([this] { return state_->done.signalled(); },
                                       std::chrono::seconds(kAccessibilityDeadlineSeconds));
    }
    state_->thread.join();
    return ended;
}

}  // namespace test_support
