/*
 * Validates the user agent and an optional proxy setting and packs them into a SessionData shared
 * by everything made from the session. Either check failing returns Errc::invalid_argument and no
 * session.
 */
#include "platform/net/session.h"
#include "platform/net/handles.h"
#include "platform/net/http_address.h"
#include "platform/text.h"

namespace platform::net {
namespace {}  // namespace

Result<Session> Session::open(std::string_view user_agent, std::string_view proxy_list) {
    if (platform::contains_control_byte(user_agent)) {
        return Status(Errc::invalid_argument, "user agent holds a control byte");
    }
    auto data = std::make_shared<detail::SessionData>();
    data->user_agent = std::string(user_agent);
    if (!proxy_list.empty()) {
        constexpr std::string_view kPrefix = "http=";
        if (!proxy_list.starts_with(kPrefix)) {
            return Status(Errc::invalid_argument, "proxy list must read http=host:port");
        }
        const std::string proxy = trim_blanks(proxy_list.substr(kPrefix.size()));
        // host:port must read as an address of its own, without a path.
        const auto parsed = parse_http_address("http://" + proxy);
        // Parsing accepts the text, a target of "/" rules out a path, and the colon and character
        // checks demand an explicit port and no path, query or fragment: "http= px:3128 " stores
        // "px:3128", while "http=px" fails.
        if (!parsed || parsed->target != "/" || proxy.find(':') == std::string::npos ||
            proxy.find_first_of("/?#") != std::string::npos) {
            return Status(Errc::invalid_argument, "proxy must read host:port");
        }
        data->proxy = proxy;
    }
    return Session(std::move(data));
}

}  // namespace platform::net
