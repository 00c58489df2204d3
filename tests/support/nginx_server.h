#pragma once
// A real nginx on 127.0.0.1 serving one folder, for tests and benchmarks
// that want a real ranged-download peer. It runs in the foreground
// ("daemon off") with its own configuration, prefix, temporary folders and
// logs in a folder of its own, and is stopped by its process id when the
// object goes. Its access log holds one line per request: the request's
// Range header ("-" when none).

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class NginxServer {
  public:
    // Starts nginx serving the files of `root` (a UTF-8 path). nullptr, with
    // the reason in `why`, when nginx is missing or does not come up.
    static std::unique_ptr<NginxServer> start(const std::string& root, std::string& why);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the target.
    std::string url(std::string_view target) const;
    // The Range header of every request served so far, in order.
    std::vector<std::string> ranges() const;

  private:
    NginxServer() = default;
    std::string folder_;  // configuration, logs and temporary files
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace test_support
