// MD5 and Base64 of the text codec against OpenSSL in the same run, and the
// cost of the window-thread event pump during a long Base64 decode.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <thread>

#include "bench/support/description.h"
#include "platform/event_pump.h"
#include "textcodec/md5_hasher.h"
#include "textcodec/text_converter.h"

namespace {

// Seeded with the size, so every benchmark asking for a size gets the same bytes, and each
// ours/OpenSSL pair hashes or encodes identical input.
platform::Bytes random_bytes(std::size_t size) {
    platform::Bytes data(size);
    std::mt19937_64 random(size);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return data;
}

// 10 MiB, fixed: the Base64 benchmarks take no argument.
constexpr std::size_t kBase64Size = 10u << 20;

void BM_Md5_Ours(benchmark::State& state) {
    const platform::Bytes data = random_bytes(static_cast<std::size_t>(state.range(0)));
    // Built once outside the loop, so only compute_md5_hex is timed.
    const textcodec::Md5Hasher md5;
    for (auto _ : state)
        benchmark::DoNotOptimize(md5.compute_md5_hex(data));
    // Rate in input bytes; ours also pays for turning the digest into hex text, which the OpenSSL
    // side does not.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Md5_OpenSsl(benchmark::State& state) {
    const platform::Bytes data = random_bytes(static_cast<std::size_t>(state.range(0)));
    // EVP_MAX_MD_SIZE holds any digest OpenSSL makes; MD5 fills 16 bytes and sets length.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Encode_Ours(benchmark::State& state) {
    const platform::Bytes data = random_bytes(kBase64Size);
    const textcodec::TextConverter tc;
    for (auto _ : state)
        benchmark::DoNotOptimize(tc.encode_base64(data));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBase64Size));
}

void BM_Base64Encode_OpenSsl(benchmark::State& state) {
    const platform::Bytes data = random_bytes(kBase64Size);
    for (auto _ : state) {
        // Allocated per call as our encoder returns a new text.
        std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                        static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBase64Size));
}

void decode_ours(benchmark::State& state) {
    const textcodec::TextConverter tc;
    // Encoded once before timing; only decode_base64 is measured.
    const std::string text = tc.encode_base64(random_bytes(kBase64Size));
    for (auto _ : state)
        benchmark::DoNotOptimize(tc.decode_base64(text));
    // Rate counted in decoded bytes, 10 MiB, not in the longer Base64 text, as
    // BM_Base64Decode_OpenSsl counts it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBase64Size));
}

void BM_Base64Decode_Ours(benchmark::State& state) {
    decode_ours(state);
}

// The same on the "window thread" with a pump installed that finds no
// pending event and returns at once: the difference is the pump's cost.
void return_at_once() {
    // Does nothing but ClobberMemory, a compiler barrier, so the measured cost is that of reaching
    // the pump.
    benchmark::ClobberMemory();
}

void BM_Base64Decode_Ours_WindowThread(benchmark::State& state) {
    platform::install_event_pump(&return_at_once, std::this_thread::get_id());
    decode_ours(state);
    platform::install_event_pump(nullptr, std::thread::id());
}

void BM_Base64Decode_OpenSsl(benchmark::State& state) {
    const textcodec::TextConverter tc;
    const std::string text = tc.encode_base64(random_bytes(kBase64Size));
    for (auto _ : state) {
        // Three bytes per four characters, padding included: 13981016 characters give 10485762,
        // two more than the input, since EVP_DecodeBlock also writes zero bytes for the padding.
        platform::Bytes out(text.size() / 4 * 3);
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBase64Size));
}

// One pump call on the window thread with nothing pending.
void BM_EventPumpCall(benchmark::State& state) {
    platform::install_event_pump(&return_at_once, std::this_thread::get_id());
    for (auto _ : state)
        platform::let_pending_events_run();
    platform::install_event_pump(nullptr, std::thread::id());
}

}  // namespace

// Both MD5 benchmarks run at 16 KiB and 16 MiB of the same random bytes.
BENCHMARK(BM_Md5_Ours)->Arg(16 << 10)->Arg(16 << 20);
BENCHMARK(BM_Md5_OpenSsl)->Arg(16 << 10)->Arg(16 << 20);
BENCHMARK(BM_Base64Encode_Ours);
BENCHMARK(BM_Base64Encode_OpenSsl);
BENCHMARK(BM_Base64Decode_Ours);
BENCHMARK(BM_Base64Decode_Ours_WindowThread);
BENCHMARK(BM_Base64Decode_OpenSsl);
BENCHMARK(BM_EventPumpCall);

// Printed in the context block before the results; the patterns BM_Md5_* and BM_Base64* name the
// benchmarks each text covers.
const bench_support::Description kMd5Description(
    "BM_Md5_*",
    "the same random 16 KiB / 16 MiB each side; Ours: Md5Hasher::compute_md5_hex "
    "(digest as hex text); OpenSsl: EVP_Digest with EVP_md5 (raw digest)");
const bench_support::Description kBase64Description(
    "BM_Base64*",
    "the same 10 MiB of random bytes (decode: its Base64 text) each side; Ours: TextConverter "
    "encode_base64 / decode_base64, each returning a new buffer; OpenSsl: EVP_EncodeBlock / "
    "EVP_DecodeBlock into a buffer allocated per call; _WindowThread: ours with an event pump "
    "installed that finds nothing pending");

BENCHMARK_MAIN();
