#pragma once
// A loopback HTTP/1.1 server for tests: listens on 127.0.0.1 at a free port,
// answers from a route table (or a catch-all handler) with scripted
// behaviour, and logs every request exactly as it arrived on the wire.
//
//     FixtureServer server;
//     server.route("/a.html", Reply::ok("<html>"));
//     server.route("/b.html", Reply::redirect("/a.html").set_cookie("sid=1; path=/"));
//     ... fetch server.url("/b.html") ...
//     EXPECT_EQ(server.requests()[0].request_line, "GET /b.html HTTP/1.1");
//
// One thread per connection; connections are kept alive between requests
// unless the client or the reply closes them. Handlers run on those threads
// and must be thread-safe. The destructor ends stalls and drips at once and
// joins every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct RecordedRequest {
    int connection = 0;                     // 1 for the first connection accepted, 2 ...
    std::string request_line;               // "GET /a.html HTTP/1.1", without "\r\n"
    std::vector<std::string> header_lines;  // wire order, each without "\r\n"
    std::string method;
    std::string target;  // as on the request line (absolute form when sent to a proxy)
    std::string path;    // the target without "http://authority" and without the query
    std::string query;   // after "?", without it
    std::string body;
    std::string raw;  // every byte received for this request: head, empty line, body

    // Value of the first header of that name (letter case ignored), blanks
    // around it removed.
    std::optional<std::string> header(std::string_view name) const;
    // The header names in wire order.
    std::vector<std::string> header_names() const;
};

struct Reply {
    enum class Framing {
        content_length,  // Content-Length of the whole body (unless a header gives one)
        chunked,         // Transfer-Encoding: chunked
        until_close,     // no length; the body ends when the connection closes
    };

    int status = 200;
    std::string reason;  // empty: the usual phrase of the status
    std::vector<std::pair<std::string, std::string>> headers;  // in this order
    std::string body;
    // When set, the body instead of `body`, shared and never copied (large
    // bodies served many times).
    std::shared_ptr<const std::string> shared_body;
    Framing framing = Framing::content_length;
    bool honour_range = false;                     // answer "Range: bytes=..." with 206 / 416
    bool close_connection = false;                 // "Connection: close" and close after the reply
    bool stall_before_head = false;                // read the request, never answer
    std::optional<std::size_t> stall_after_bytes;  // head and n body bytes, then silence
    std::optional<std::size_t> drop_after_bytes;   // head and n body bytes, then close
    std::size_t drip_bytes = 0;                    // body in pieces of this size ...
    std::chrono::milliseconds drip_interval{0};    // ... with this pause between them
    std::size_t head_size = 0;  // pad the header block to exactly this many bytes
    std::chrono::milliseconds delay_before_head{0};  // answer only after this long

    static Reply ok(std::string body, std::string content_type = "text/html");
    static Reply with_status(int status, std::string body = {});
    static Reply not_found(std::string body = "not found");
    static Reply redirect(std::string location, int status = 302);
    static Reply stall();

    Reply& header(std::string name, std::string value);
    Reply& set_cookie(std::string value);
    Reply& ranges();
    Reply& chunked();
    Reply& until_close();
    Reply& close();
    Reply& drop_after(std::size_t body_bytes);
    Reply& stall_after(std::size_t body_bytes);
    Reply& drip(std::size_t bytes, std::chrono::milliseconds interval);
    Reply& delay(std::chrono::milliseconds before_head);
    // The status line, header lines and the empty line come to exactly
    // `bytes` bytes through one "X-Pad" header; needs at least 9 bytes more than
    // the block would have without it.
    Reply& pad_head_to(std::size_t bytes);
};

class FixtureServer {
  public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>"
    std::string authority() const;
    // "http://127.0.0.1:<port>" followed by the target.
    std::string url(std::string_view target = "/") const;

    // Routes match the whole target (query included) first, then the path.
    void route(std::string target, Reply reply);
    void route(std::string target, Handler handler);
    // Answers whatever no route matches (default: 404 "not found").
    void set_fallback(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    void clear_requests();
    int connections_accepted() const { return connections_.load(); }

    // Ends every current stall: the stalled connections are closed.
    void release_stalls();
    // Stalls that ended because the client closed the connection (it gave
    // up or aborted the request).
    int stalls_ended_by_client() const { return stalls_ended_by_client_.load(); }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void accept_loop();
    void serve(int fd, int connection);
    Reply dispatch(const RecordedRequest& request);
    bool write_reply(int fd, const RecordedRequest& request, Reply reply);
    // Waits until `deadline` passes, a stall release, or the end of the server.
    // Returns false when the server is ending or stalls were released.
    bool pause_until(std::chrono::steady_clock::time_point deadline, std::uint64_t release_epoch);
    // Holds a stalled reply until its release, the end of the server, or the
    // client closing the connection.
    void stall(int fd, std::uint64_t release_epoch);

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> stalls_ended_by_client_{0};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t release_epoch_ = 0;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
    std::vector<RecordedRequest> log_;
    std::list<Worker> workers_;
    std::vector<int> open_fds_;
};

}  // namespace test_support
