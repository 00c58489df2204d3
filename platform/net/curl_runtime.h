#pragma once
// Internal to the network layer: libcurl set-up shared by every request.
//
// Connection reuse: idle connections live in the connection cache of a multi
// handle that belongs to the thread that sends requests, so every request a
// thread makes (one crawl worker fetching page after page) reuses the open
// connection to its host. The cache is deliberately not shared between
// threads: libcurl's shared connection cache is not safe under concurrent
// use from several threads. The DNS cache is shared by the whole process
// through one share handle with lock callbacks.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net::detail {

// Initialises libcurl once per process; safe from any thread.
void ensure_curl_ready();

// The process-wide share handle (DNS cache). Never released.
CURLSH* shared_handle();

// The multi handle of one thread. A request keeps the multi of the thread that
// sent it alive until the request is closed, even past the thread's end.
class ThreadMulti {
  public:
    ThreadMulti();
    ~ThreadMulti();
    ThreadMulti(const ThreadMulti&) = delete;
    ThreadMulti& operator=(const ThreadMulti&) = delete;

    CURLM* handle() const { return multi_; }

    // Runs the transfers of this multi once and hands every finished
    // transfer's result to its request (through CURLINFO_PRIVATE).
    void perform();
    // Waits for activity on the transfers' sockets, at most `timeout_ms`.
    void wait(int timeout_ms);

  private:
    CURLM* multi_ = nullptr;
};

std::shared_ptr<ThreadMulti> this_thread_multi();

// What every transfer of the layer is: plain HTTP to `url` ("http://host:port/")
// with `target` on the request line, no redirect followed by the transport,
// bodies as they come (no content decoding), the process's DNS cache, the
// given proxy ("" keeps the environment's proxies out too), and the header and
// body callbacks with their data.
struct TransferSetup {
    const char* url = nullptr;
    const char* target = nullptr;
    const char* proxy = "";
    long http_version = CURL_HTTP_VERSION_1_1;
    curl_write_callback on_header = nullptr;
    curl_write_callback on_body = nullptr;
    void* data = nullptr;
};
void set_up_transfer(CURL* easy, const TransferSetup& setup);

// The verb of a request without a body: HEAD reads no body, any other but
// GET is sent as given. `verb` must outlive the transfer's start.
void set_verb_without_body(CURL* easy, const std::string& verb);

// Appends `lines` to `list` as they are. False when memory runs out (`list`
// then holds what was appended before).
bool append_header_lines(curl_slist*& list, const std::vector<std::string>& lines);

// Called by ThreadMulti::perform for each finished transfer; implemented by
// the request (the private pointer of an easy handle is its transfer).
void deliver_transfer_result(void* transfer, CURLcode result);

}  // namespace platform::net::detail
