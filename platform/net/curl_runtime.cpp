/*
 * Sets up libcurl for the network layer: one global init per process, a process-wide share handle
 * whose DNS cache is guarded by one mutex per kind of lock, and one multi handle per thread that
 * runs that thread's transfers. shared_handle and the ThreadMulti constructor call
 * ensure_curl_ready themselves, so init always comes before any handle is made.
 * ThreadMulti::perform reads finished transfers and passes each result to deliver_transfer_result
 * through the easy handle's private pointer. set_up_transfer applies the options every transfer
 * shares, and the two helpers set the verb and build the header list.
 */
#include "platform/net/curl_runtime.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace platform::net::detail {
namespace {

// One lock per kind of shared data, as libcurl asks.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& share_locks() {
    // Never deleted, so no destructor runs at exit and the mutexes stay usable for any lock
    // callback that comes late.
    static auto* locks = new std::array<std::mutex, CURL_LOCK_DATA_LAST>();
    return *locks;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) {
    // The index is the kind of data libcurl names; the access mode is ignored, so shared reads
    // lock exclusively too.
    share_locks()[static_cast<std::size_t>(data)].lock();
}

void unlock_share(CURL*, curl_lock_data data, void*) {
    share_locks()[static_cast<std::size_t>(data)].unlock();
}

}  // namespace

void ensure_curl_ready() {
    static std::once_flag once;
    // call_once makes any concurrent first callers wait until init has finished; a failed init
    // ends the process, since no request could work without it.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
            std::abort();
    });
}

CURLSH* shared_handle() {
    // The lambda runs once, on the first call, under the thread-safe initialisation of a
    // function-local static.
    static CURLSH* share = [] {
        ensure_curl_ready();
        CURLSH* s = curl_share_init();
        if (s == nullptr)
            std::abort();
        // The lock callbacks are set before sharing is switched on.
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lock_share);
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlock_share);
        // Only DNS data is shared; connections stay in each thread's multi handle.
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return s;
    }();
    return share;
}

ThreadMulti::ThreadMulti() {
    ensure_curl_ready();
    multi_ = curl_multi_init();
    if (multi_ == nullptr)
        std::abort();
    // Idle connections kept open per thread (several hosts: pages, service).
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 8L);
}

ThreadMulti::~ThreadMulti() {
    curl_multi_cleanup(multi_);
}

void ThreadMulti::perform() {
    int running = 0;
    // One non-blocking step over every transfer of this multi; the running count is not used,
    // because completion is learned from the message queue below.
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        // Only completion messages carry a transfer result.
        if (msg->msg != CURLMSG_DONE)
            continue;
        void* transfer = nullptr;
        // Each hop of a request sets this pointer; an easy handle without one is skipped.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer != nullptr)
            deliver_transfer_result(transfer, msg->data.result);
    }
}

void ThreadMulti::wait(int timeout_ms) {
    // Returns early on socket activity, otherwise after the timeout; with no transfers it just
    // waits out the timeout.
    curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr);
}

std::shared_ptr<ThreadMulti> this_thread_multi() {
    // One per thread; a request keeps its own copy of the shared_ptr, so the multi can outlive the
    // thread.
    thread_local auto multi = std::make_shared<ThreadMulti>();
    return multi;
}

void set_up_transfer(CURL* easy, const TransferSetup& setup) {
    // The URL names only scheme, host and port; the path goes on the request line through
    // REQUEST_TARGET exactly as given.
    curl_easy_setopt(easy, CURLOPT_URL, setup.url);
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, setup.target);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_handle());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only plain HTTP is allowed, for the first request and for any redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    // The request follows redirects itself, hop by hop, so the transport follows none.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, setup.http_version);
    curl_easy_setopt(easy, CURLOPT_PROXY, setup.proxy);
    // Bodies reach the body callback as sent, still encoded.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, setup.on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, setup.data);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, setup.on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, setup.data);
}

void set_verb_without_body(CURL* easy, const std::string& verb) {
    // HEAD sets NOBODY, so no body is awaited; GET is libcurl's default and needs no option.
    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
}

bool append_header_lines(curl_slist*& list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // On failure curl_slist_append returns null and leaves the old list as it was; `list` is
        // only replaced on success, so the caller can still free what was built.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr)
            return false;
        list = grown;
    }
    return true;
}

}  // namespace platform::net::detail
