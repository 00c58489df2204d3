#pragma once
// The gateway client's program-wide values: the connection, the scramble
// state with its letter table, the request table of the last listing and
// the clock timer. Created at start by the main program's entry and
// released by its exit routine; window thread only.

#include "offline/gateway_client.h"

namespace offline {

// The connection empty, the letter table one empty entry, the request table
// one empty cell; the digit order from the settings.
void create_gateway_globals();
// Stops the clock timer, then releases the values.
void destroy_gateway_globals();

// Valid between the two calls.
GatewayState& gateway_state();

}  // namespace offline
