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

// Called by ThreadMulti::perform for each finished transfer; implemented by
// the request (the private pointer of an easy handle is its transfer).
void deliver_transfer_result(void* transfer, CURLcode result);

}  // namespace platform::net::detail
