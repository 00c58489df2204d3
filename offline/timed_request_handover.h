#pragma once
// TimedRequestHandover: the in-memory stream through which the caller of a
// timed request hands the request to its worker, and the worker hands back
// its result. One growable byte buffer with one read/write position; values
// are written one after the other at the position and read back in the
// same order. Each value carries its kind and its length, so a reader takes
// them one by one, and a value of another kind (or a cut one) reads as
// nothing.
//
// Ownership: the caller and the worker each hold a shared pointer; the last
// of the two to let go frees the stream. No lock is needed: the caller
// writes the request before the worker starts and reads the result only
// after the worker has signalled its end; after a time-out the caller never
// touches the stream again, it only marks the handover abandoned (an atomic
// flag beside the stream), which the worker's transfer polls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace offline {

// The tag that opens a request record, and the two result statuses.
inline constexpr std::string_view kHandoverTag = "TALON58106";
inline constexpr std::string_view kResultNo = "TALON58106_NO";
inline constexpr std::string_view kResultOk = "TALON58106_OK";

// The values of a request record after its tag, in record order.
struct TimedRequestRecord {
    std::string address;
    std::string method;
    std::string post_data;
    std::string cookies;
    std::string proxy;
    std::string extra_headers;
    std::string user_name;
    std::string password;
    bool store_cookies = false;
};

// A result record. The handle values name what the worker opened; the
// reader closes none of them (each is closed once, by the worker).
struct TimedResultRecord {
    std::string status;
    std::string raw_headers;
    std::string received_cookies;
    platform::Bytes body;
    std::uint64_t request_handle = 0;
    std::uint64_t connection_handle = 0;
    std::uint64_t internet_handle = 0;
};

class TimedRequestHandover {
  public:
    void write_text(std::string_view text);
    void write_bool(bool value);
    void write_bytes(std::span<const std::uint8_t> bytes);
    void write_handle(std::uint64_t handle);

    std::optional<std::string> read_text();
    std::optional<bool> read_bool();
    std::optional<platform::Bytes> read_bytes();
    std::optional<std::uint64_t> read_handle();

    // Position back to the start; the bytes stay.
    void rewind() { position_ = 0; }
    // Every byte removed, position at the start.
    void erase();
    std::size_t size() const { return buffer_.size(); }

    // The tag, then the record's values.
    void write_request(const TimedRequestRecord& record);
    // The nine values that follow the tag; nullopt when one is missing.
    std::optional<TimedRequestRecord> read_request_values();
    void write_result(const TimedResultRecord& record);
    std::optional<TimedResultRecord> read_result();

    // The caller stopped waiting: the worker's transfer gives up. Any thread.
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }
    bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

  private:
    enum class Kind : std::uint8_t { text = 1, boolean, bytes, handle };
    void write_value(Kind kind, std::span<const std::uint8_t> data);
    std::optional<std::span<const std::uint8_t>> read_value(Kind kind);

    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::atomic<bool> abandoned_{false};
};

// What the worker receives as its one argument; null stands for the
// handle 0.
using HandoverHandle = std::shared_ptr<TimedRequestHandover>;

}  // namespace offline
