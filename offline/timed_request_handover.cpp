/*
 * Serializes a timed request and its result into one byte buffer with a cursor, position_. Each
 * value is written as a kind byte, an eight-byte little-endian length and the data. Writes go at
 * the cursor and move it past the value. Reads check the kind and the length against what remains,
 * then advance. Records are written field by field in a fixed order and must be read back in that
 * same order, after the cursor is rewound, as the callers in timed_request.cpp do.
 */
#include "offline/timed_request_handover.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace offline {
namespace {

// Each value: one byte of kind, eight bytes of length (little-endian), the data.
constexpr std::size_t kValueHead = 9;

// Views the text's bytes as they are, without copying them; no encoding is applied.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Byte i holds bits 8i to 8i+7, so 0x0102 is written as 02 01 followed by six zero bytes.
std::array<std::uint8_t, 8> encode_u64(std::uint64_t value) {
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

// Reads exactly eight bytes, so the span must hold at least that many.
std::uint64_t decode_u64(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

// The buffer grows only when the value runs past its end; a write at an earlier cursor overwrites
// the bytes there and keeps whatever follows. Example: an empty text at position 0 fills bytes 0
// to 8 and leaves position_ at 9.
void TimedRequestHandover::write_value(Kind kind, std::span<const std::uint8_t> data) {
    const std::size_t end = position_ + kValueHead + data.size();
    if (buffer_.size() < end)
        buffer_.resize(end);
    buffer_[position_] = static_cast<std::uint8_t>(kind);
    const auto length = encode_u64(data.size());
    std::copy(length.begin(), length.end(),
              buffer_.begin() + static_cast<std::ptrdiff_t>(position_ + 1));
    // Skipped for empty data, whose data() pointer may be null and must not be passed to memcpy.
    if (!data.empty())
        std::memcpy(buffer_.data() + position_ + kValueHead, data.data(), data.size());
    position_ = end;
}

// Gives nothing, with the cursor left where it was, when fewer than nine bytes remain or the kind
// byte differs. On success the span points into buffer_ and is valid only until the buffer next
// changes.
std::optional<std::span<const std::uint8_t>> TimedRequestHandover::read_value(Kind kind) {
    if (buffer_.size() - position_ < kValueHead ||
        buffer_[position_] != static_cast<std::uint8_t>(kind))
        return std::nullopt;
    const std::uint64_t length = decode_u64(std::span(buffer_).subspan(position_ + 1, 8));
    // Compared with what remains after the head rather than summed with position_, so a huge
    // stored length cannot overflow.
    if (length > buffer_.size() - position_ - kValueHead)
        return std::nullopt;
    const auto data = std::span<const std::uint8_t>(buffer_).subspan(
        position_ + kValueHead, static_cast<std::size_t>(length));
    position_ += kValueHead + static_cast<std::size_t>(length);
    return data;
}

void TimedRequestHandover::write_text(std::string_view text) {
    write_value(Kind::text, as_bytes(text));
}

void TimedRequestHandover::write_bool(bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    write_value(Kind::boolean, std::span(&byte, 1));
}

void TimedRequestHandover::write_bytes(std::span<const std::uint8_t> bytes) {
    write_value(Kind::bytes, bytes);
}

void TimedRequestHandover::write_handle(std::uint64_t handle) {
    write_value(Kind::handle, encode_u64(handle));
}

std::optional<std::string> TimedRequestHandover::read_text() {
    const auto data = read_value(Kind::text);
    if (!data)
        return std::nullopt;
    // The bytes are copied as they are, without any encoding check.
    return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

std::optional<bool> TimedRequestHandover::read_bool() {
    const auto data = read_value(Kind::boolean);
    // Must be exactly one byte; any nonzero byte reads as true.
    if (!data || data->size() != 1)
        return std::nullopt;
    return (*data)[0] != 0;
}

std::optional<platform::Bytes> TimedRequestHandover::read_bytes() {
    const auto data = read_value(Kind::bytes);
    if (!data)
        return std::nullopt;
    return platform::Bytes(data->begin(), data->end());
}

std::optional<std::uint64_t> TimedRequestHandover::read_handle() {
    const auto data = read_value(Kind::handle);
    if (!data || data->size() != 8)
        return std::nullopt;
    return decode_u64(*data);
}

// Frees the storage and moves the cursor to 0, so the next write starts a new stream.
void TimedRequestHandover::erase() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    position_ = 0;
}

// The tag, eight texts, then the flag; read_request_values expects the tag to have been read
// already.
void TimedRequestHandover::write_request(const TimedRequestRecord& record) {
    write_text(kHandoverTag);
    write_text(record.address);
    write_text(record.method);
    write_text(record.post_data);
    write_text(record.cookies);
    write_text(record.proxy);
    write_text(record.extra_headers);
    write_text(record.user_name);
    write_text(record.password);
    write_bool(record.store_cookies);
}

// Fails on the first missing or mistyped value, with the cursor left past the values already read.
std::optional<TimedRequestRecord> TimedRequestHandover::read_request_values() {
    TimedRequestRecord record;
    for (std::string* field :
         {&record.address, &record.method, &record.post_data, &record.cookies, &record.proxy,
          &record.extra_headers, &record.user_name, &record.password}) {
        auto text = read_text();
        if (!text)
            return std::nullopt;
        *field = std::move(*text);
    }
    const auto store = read_bool();
    if (!store)
        return std::nullopt;
    record.store_cookies = *store;
    return record;
}

// The worker writes this twice: a provisional record, then the final one after an erase.
void TimedRequestHandover::write_result(const TimedResultRecord& record) {
    write_text(record.status);
    write_text(record.raw_headers);
    write_text(record.received_cookies);
    write_bytes(record.body);
    write_handle(record.request_handle);
    write_handle(record.connection_handle);
    write_handle(record.internet_handle);
}

// Any missing value gives nothing, which run_timed_request turns into an empty body.
std::optional<TimedResultRecord> TimedRequestHandover::read_result() {
    TimedResultRecord record;
    for (std::string* field : {&record.status, &record.raw_headers, &record.received_cookies}) {
        auto text = read_text();
        if (!text)
            return std::nullopt;
        *field = std::move(*text);
    }
    auto body = read_bytes();
    if (!body)
        return std::nullopt;
    record.body = std::move(*body);
    for (std::uint64_t* handle :
         {&record.request_handle, &record.connection_handle, &record.internet_handle}) {
        const auto value = read_handle();
        if (!value)
            return std::nullopt;
        *handle = *value;
    }
    return record;
}

}  // namespace offline
