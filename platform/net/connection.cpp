/*
 * Checks a server's host, port and credentials, then stores them in shared, read-only data tied to
 * the session; nothing touches the network here.
 */
#include "platform/net/connection.h"

#include <algorithm>

#include "platform/net/handles.h"
#include "platform/net/http_address.h"

namespace platform::net {
namespace {

// Only bytes below 0x20 count, so tab is refused here and 0x7F is not.
bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

Result<Connection> Connection::connect(const Session& session, std::string_view host, int port,
                                       std::string_view user, std::string_view password) {
    if (!session.is_open())
        return Status(Errc::invalid_argument, "session is closed");
    if (!is_valid_host(host))
        return Status(Errc::invalid_argument, "malformed host");
    if (port < 0 || port > 65535)
        return Status(Errc::invalid_argument, "port out of range");
    // A ':' is refused in the user name because basic authentication joins user and password with
    // one.
    if (user.find(':') != std::string_view::npos || has_control_byte(user) ||
        has_control_byte(password)) {
        return Status(Errc::invalid_argument, "user name or password not usable");
    }
    auto data = std::make_shared<detail::ConnectionData>();
    data->session = session.data();
    data->host = std::string(host);
    // The stored port is never 0: 0 becomes 80 and any other value in 1..65535 stays.
    data->port = port == 0 ? 80 : port;
    data->user = std::string(user);
    data->password = std::string(password);
    return Connection(std::move(data));
}

}  // namespace platform::net
