// The test command runs the window suites as on a desktop: with the
// accessibility bus and registry up, so that the toolkit's accessibility
// bridge is active (tools/desktop_session.sh). Here the run checks that it
// really is: this program has registered with the accessibility registry.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/ui/event_wait.h"

namespace platform::ui {
namespace {

// The accessibility bus, as the bridge finds it: through the session bus.
std::string accessibility_bus_address() {
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        g_clear_error(&error);
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(session);
    if (reply == nullptr) {
        g_clear_error(&error);
        return {};
    }
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string result = address ? address : "";
    g_variant_unref(reply);
    return result;
}

// True when one of the applications the registry lists is this process.
bool registered_with(GDBusConnection* bus) {
    GVariant* children = g_dbus_connection_call_sync(
        bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
        "org.a11y.atspi.Accessible", "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (children == nullptr) {
        return false;
    }
    bool found = false;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(children, "(a(so))", &iter);
    while (!found && g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
        GVariant* pid = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (pid != nullptr) {
            guint32 value = 0;
            g_variant_get(pid, "(u)", &value);
            found = value == static_cast<guint32>(::getpid());
            g_variant_unref(pid);
        }
    }
    g_variant_iter_free(iter);
    g_variant_unref(children);
    return found;
}

TEST(AccessibilityBridge, IsActiveInTheDesktopSession) {
    const char* session = std::getenv("PICTRAWL_DESKTOP_SESSION");
    if (session == nullptr || std::string(session) != "started") {
        GTEST_SKIP() << "not run by tools/desktop_session.sh";
    }
    ASSERT_EQ(std::getenv("NO_AT_BRIDGE"), nullptr);
    const std::string address = accessibility_bus_address();
    ASSERT_FALSE(address.empty()) << "no accessibility bus on the session bus";
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(bus, nullptr) << (error ? error->message : "");
    // The bridge registers while the window thread dispatches.
    EXPECT_TRUE(run_events_until([bus] { return registered_with(bus); }, std::chrono::seconds(60)))
        << "the toolkit's accessibility bridge did not register this program";
    g_object_unref(bus);
}

}  // namespace
}  // namespace platform::ui
