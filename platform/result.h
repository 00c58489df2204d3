#pragma once
// Small result types of the platform layer. A platform call never throws
// across a module boundary: it returns a Status (or Result<T>) that tells
// whether it worked and, when not, what went wrong.

#include <optional>
#include <string>
#include <utility>

namespace platform {

enum class Errc {
    ok = 0,
    invalid_argument,  // the caller passed something the call cannot use
    not_found,         // a file, key, host or entry that does not exist
    io,                // the file system refused or failed
    network,           // connect, send or receive failed
    timeout,           // a time limit ran out
    too_large,         // input grew past a named cap
    refused,           // a rule of ours refused the request (unsafe input)
    unsupported,       // not possible on this machine
    cancelled,         // the caller's cancellation ended the operation
};

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Errc code, std::string message) : code_(code), message_(std::move(message)) {}
    static Status success() { return {}; }

    bool ok() const { return code_ == Errc::ok; }
    explicit operator bool() const { return ok(); }
    Errc code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    Errc code_ = Errc::ok;
    std::string message_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design
    Result(Errc code, std::string message) : status_(code, std::move(message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return status_; }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace platform
