#pragma once
// Internal to the network layer: what a session and a connection remember.
// Requests keep these alive, so closing a session or connection never leaves
// a request dangling.

#include <memory>
#include <string>

namespace platform::net::detail {

struct SessionData {
    std::string user_agent;
    std::string proxy;  // "host:port", empty for direct connections
};

struct ConnectionData {
    std::shared_ptr<const SessionData> session;
    std::string host;
    int port = 80;
    std::string user;
    std::string password;
};

}  // namespace platform::net::detail
