#pragma once
// A connection handle: host, port and credentials of one HTTP server within a
// session. Nothing goes over the network until a request is sent; the TCP
// connection itself is opened (or an idle one reused) by the request.
// Move-only; closing it does not affect requests made from it.

#include <memory>
#include <string_view>

#include "platform/net/session.h"
#include "platform/result.h"

namespace platform::net {

namespace detail {
struct ConnectionData;
}

class Connection {
  public:
    // `port` 0 stands for the default HTTP port 80. Fails with
    // Errc::invalid_argument for a closed session, an empty or malformed host
    // (letters, digits, "-", ".", "_" or a bracketed IPv6 literal), a port
    // outside 0..65535, a user name holding ":", or a user name or password
    // holding a byte below 0x20. A user name makes requests on this host send
    // basic authentication.
    static Result<Connection> connect(const Session& session, std::string_view host, int port,
                                      std::string_view user = {}, std::string_view password = {});

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    ~Connection() = default;

    bool is_open() const { return data_ != nullptr; }
    void close() { data_.reset(); }

    const std::shared_ptr<const detail::ConnectionData>& data() const { return data_; }

  private:
    explicit Connection(std::shared_ptr<const detail::ConnectionData> data)
        : data_(std::move(data)) {}
    std::shared_ptr<const detail::ConnectionData> data_;
};

}  // namespace platform::net
