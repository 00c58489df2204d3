#include "offline/gateway_globals.h"

#include <memory>

#include "platform/event_loop.h"
#include "platform/settings.h"

namespace offline {
namespace {
std::unique_ptr<GatewayState> g_state;
}  // namespace

void create_gateway_globals() {
    g_state = std::make_unique<GatewayState>();
    g_state->scramble.hex_reference_order = platform::settings().gateway_hex_reference_order;
}

void destroy_gateway_globals() {
    if (!g_state)
        return;
    // The timer's routine refers to the state: it goes first.
    if (g_state->clock_timer_id != 0)
        platform::event_loop().stop_timer(g_state->clock_timer_id);
    g_state.reset();
}

GatewayState& gateway_state() {
    return *g_state;
}

}  // namespace offline
