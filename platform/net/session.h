#pragma once
// A network session: the user agent and the way out (direct or through an
// HTTP proxy). Proxies of the environment (http_proxy ...) are never used;
// only the proxy given here. Move-only; closing it does not affect
// connections and requests made from it.

#include <memory>
#include <string_view>

#include "platform/result.h"

namespace platform::net {

namespace detail {
struct SessionData;
}

class Session {
  public:
    // `proxy_list` empty: direct connections. Otherwise it must read
    // "http=host:port" (blanks around host:port are ignored; the port is
    // 1..65535); any other text fails here with Errc::invalid_argument, as
    // does a user agent holding a byte below 0x20 or 0x7F.
    static Result<Session> open(std::string_view user_agent, std::string_view proxy_list = {});

    Session(Session&&) noexcept = default;
    Session& operator=(Session&&) noexcept = default;
    ~Session() = default;

    bool is_open() const { return data_ != nullptr; }
    void close() { data_.reset(); }

    const std::shared_ptr<const detail::SessionData>& data() const { return data_; }

  private:
    explicit Session(std::shared_ptr<const detail::SessionData> data) : data_(std::move(data)) {}
    std::shared_ptr<const detail::SessionData> data_;
};

}  // namespace platform::net
