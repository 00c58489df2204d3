// The gateway codec's second stage (payload encoding, reply decoding) at
// 1 MiB and 8 MiB, so that its cost can be seen to grow linearly, beside
// OpenSSL's plain hexadecimal conversion of the same sizes: the codec does
// that conversion plus a substitution per digit (and, decoding, the checks
// of the reply's permutation).

#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <random>
#include <string>

#include "bench/support/description.h"
#include "offline/gateway_codec.h"

namespace {

// Assigned unchanged as hex_reference_order in every ScrambleState below, so the encoded replies
// and their decoding share one order.
constexpr std::string_view kOrder = "3A8F05C1E9B7264D";

// The settings both timed codec benchmarks use; reply_text starts from a copy of it with
// timestamp_mode turned off.
offline::ScrambleState scramble_state() {
    offline::ScrambleState state;
    state.hex_reference_order = std::string(kOrder);
    state.timestamp_mode = true;
    state.server_clock = 1700000000;
    return state;
}

// Stage-1 text: letters only.
std::string stage1_text(std::size_t size) {
    constexpr std::string_view letters = "gsnxbjqwdvk";
    std::string text(size, ' ');
    // Seeded with the size, so a given size always yields the same text, and BM_EncodePayload_Ours
    // and BM_HexEncode_OpenSsl of one size convert identical input.
    std::mt19937_64 random(size);
    for (char& c : text)
        c = letters[random() % letters.size()];
    return text;
}

// A reply of `size` characters as the service scrambles it.
std::string reply_text(std::size_t size) {
    const offline::ScrambleState plain = [] {
        offline::ScrambleState s = scramble_state();
        s.timestamp_mode = false;
        return s;
    }();
    // The byte count, (size - 16) / 2, allows two characters a byte plus the 16 leading characters
    // that BM_HexDecode_OpenSsl drops: 1048576 gives 524280 bytes, whose 1048560 digits and 16
    // more characters make 1 MiB.
    std::string bytes((size - 16) / 2, ' ');
    std::mt19937_64 random(size);
    // 1 + random() % 255 keeps every byte in 1..255, never zero.
    for (char& c : bytes)
        c = static_cast<char>(1 + random() % 255);
    return offline::encode_gateway_payload(bytes, plain);
}

void BM_EncodePayload_Ours(benchmark::State& state) {
    const std::string input = stage1_text(static_cast<std::size_t>(state.range(0)));
    const offline::ScrambleState scramble = scramble_state();
    for (auto _ : state)
        benchmark::DoNotOptimize(offline::encode_gateway_payload(input, scramble));
    // Throughput counts input characters, as BM_HexEncode_OpenSsl does, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HexEncode_OpenSsl(benchmark::State& state) {
    const std::string input = stage1_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Two digits a byte plus room for the terminating NUL; built inside the loop, so each
        // iteration also pays for a fresh buffer.
        std::string out(2 * input.size() + 1, '\0');
        size_t length = 0;
        // A separator of '\0' asks OpenSSL for the digits with nothing between bytes.
        OPENSSL_buf2hexstr_ex(out.data(), out.size(), &length,
                              reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                              '\0');
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_DecodeReply_Ours(benchmark::State& state) {
    const std::string reply = reply_text(static_cast<std::size_t>(state.range(0)));
    const offline::ScrambleState scramble = scramble_state();
    for (auto _ : state)
        benchmark::DoNotOptimize(offline::decode_gateway_reply(reply, scramble));
    // Counted in reply characters, not decoded bytes; BM_HexDecode_OpenSsl counts the same reply
    // size.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

void BM_HexDecode_OpenSsl(benchmark::State& state) {
    // Plain digits of the same length as the reply.
    const std::string reply = reply_text(static_cast<std::size_t>(state.range(0)));
    // Drops the reply's first 16 characters and decodes the rest as plain digits, with no
    // permutation checks; the output below holds half their count.
    const std::string digits = reply.substr(16);
    for (auto _ : state) {
        std::string out(digits.size() / 2, '\0');
        size_t length = 0;
        OPENSSL_hexstr2buf_ex(reinterpret_cast<unsigned char*>(out.data()), out.size(), &length,
                              digits.c_str(), '\0');
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

// Only 1 << 20 is computed as int; as std::int64_t, 8 * kMiB in the registrations cannot overflow.
constexpr std::int64_t kMiB = 1 << 20;

}  // namespace

const bench_support::Description kCodecDescription(
    "BM_*_Ours / BM_*_OpenSsl",
    "the same 1 / 8 MiB input each side; EncodePayload_Ours: encode_gateway_payload (hex "
    "conversion plus a substitution per digit) beside HexEncode_OpenSsl: "
    "OPENSSL_buf2hexstr_ex of the same text; DecodeReply_Ours: decode_gateway_reply (checks of "
    "the reply's permutation, substitution, hex decoding) beside HexDecode_OpenSsl: "
    "OPENSSL_hexstr2buf_ex of plain digits of the same length");

// Each benchmark runs at 1 MiB and 8 MiB, in milliseconds, so the two rows show whether time grows
// eightfold.
BENCHMARK(BM_EncodePayload_Ours)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexEncode_OpenSsl)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeReply_Ours)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HexDecode_OpenSsl)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
