/*
 * Checks Md5Hasher against the RFC 1321 test vectors and against OpenSSL's MD5, which serves as
 * the independent reference. Inputs cover lengths on both sides of the padding boundaries, random
 * data, and the size limit where hashing is refused. Further tests pin the helper methods one by
 * one: 32-bit word arithmetic, rotation, hex formatting, the four auxiliary functions and the step
 * methods. transform_through_steps replays all 64 steps through those step methods, so the block
 * transform can be checked against them. The last test covers the program-wide instance and its
 * copy.
 */
#include "textcodec/md5_hasher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>

#include <array>
#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace textcodec {
namespace {

// Views the text's characters as bytes without copying; the view lives only as long as the string.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// OpenSSL's digest, upper-case hex: the independent reference.
std::string openssl_md5_hex(std::span<const std::uint8_t> data) {
    // Sized for the largest digest OpenSSL can produce; EVP_Digest writes MD5's 16 bytes and sets
    // length.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success, so a failure is reported here rather than as a mismatched
    // digest.
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr), 1);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Three bytes hold two upper-case digits and the NUL, matching Md5Hasher's upper-case
        // output.
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

// The seven inputs and digests of the RFC's own test suite, written in upper case.
TEST(Md5Hasher, Rfc1321TestSuite) {
    const Md5Hasher md5;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(md5.compute_md5_hex(as_bytes(input)), digest) << '"' << input << '"';
    }
}

TEST(Md5Hasher, LengthsAroundThePaddingBoundaries) {
    const Md5Hasher md5;
    // MD5 pads with one 0x80 byte and an 8-byte length: 55 bytes still fit one 64-byte block (55 +
    // 1 + 8 = 64), 56 needs a second. 119 and 120 are the same edge for two blocks, and 63 to 65
    // and 128 cross whole-block lengths.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 121u, 128u}) {
        std::vector<std::uint8_t> data(length);
        for (std::size_t i = 0; i < length; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const std::string hex = md5.compute_md5_hex(data);
        EXPECT_EQ(hex, openssl_md5_hex(data)) << "length " << length;
    }
}

// Three hundred random inputs of 0 to 2999 bytes, each also checked to be exactly 32 upper-case
// hex digits.
TEST(Md5Hasher, RandomInputsMatchOpenSsl) {
    const Md5Hasher md5;
    std::mt19937 random(1321);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(random() % 3000);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        const std::string hex = md5.compute_md5_hex(data);
        ASSERT_EQ(hex, openssl_md5_hex(data)) << "length " << data.size();
        ASSERT_EQ(hex.size(), 32u);
        for (char c : hex)
            ASSERT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << hex;
    }
}

// The largest input that is hashed and the first that is refused. The pages
// are mapped but never written, so they cost no memory.
TEST(Md5Hasher, InputsOf2To28BytesOrMoreGiveTheEmptyText) {
    // kMaxInputBytes is 2^28; an input of exactly that many bytes is refused, one byte less is
    // hashed.
    constexpr std::size_t kLimit = Md5Hasher::kMaxInputBytes;
    static_assert(kLimit == 268435456);
    void* pages =
        mmap(nullptr, kLimit, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const auto* zeros = static_cast<const std::uint8_t*>(pages);
    const Md5Hasher md5;
    // The refused size gives the empty text, not a digest.
    EXPECT_EQ(md5.compute_md5_hex({zeros, kLimit}), "");
    const std::span<const std::uint8_t> largest(zeros, kLimit - 1);
    EXPECT_EQ(md5.compute_md5_hex(largest), openssl_md5_hex(largest));
    munmap(pages, kLimit);
}

TEST(Md5Hasher, WordArithmetic) {
    const Md5Hasher md5;
    EXPECT_EQ(md5.get_high_word(0x12345678), 0x1234u);
    EXPECT_EQ(md5.get_low_word(0x12345678), 0x5678u);
    EXPECT_EQ(md5.add_uint32(0xFFFFFFFF, 1), 0u);
    // Adding the low halves 0xFFFF + 0x0001 carries into the high half: 0x8000 + 0x8000 + 1 leaves
    // 0x0001 after the overflow is dropped.
    EXPECT_EQ(md5.add_uint32(0x8000FFFF, 0x80000001), 0x00010000u);  // carry from the low half
    EXPECT_EQ(md5.add_uint32(0x12345678, 0x11111111), 0x23456789u);

    struct Rotation {
        std::uint32_t value;
        int count;
        std::uint32_t expected;
    };
    // 0x80000001 rotated by 4: the low bits give 0x10 and the top bit comes round as 0x8, so 0x18.
    // Counts 0 and 32 must both return the value unchanged.
    for (const Rotation& r : {Rotation{0x80000001, 4, 0x00000018},
                              {0xF0000000, 7, 0x00000078},
                              {0x12345678, 23, 0x3C091A2B},
                              {0xFFFFF800, 21, 0x001FFFFF},
                              {0x12345678, 0, 0x12345678},
                              {0x12345678, 32, 0x12345678}}) {
        EXPECT_EQ(md5.rotate_left(r.value, r.count), r.expected)
            << std::hex << r.value << " by " << std::dec << r.count;
    }
}

TEST(Md5Hasher, HexForms) {
    const Md5Hasher md5;
    // Bytes come least significant first, the order in which MD5 writes its state words into the
    // digest.
    EXPECT_EQ(md5.format_word_hex_le(0x00000001), "01000000");
    EXPECT_EQ(md5.format_word_hex_le(0xA1B2C3D4), "D4C3B2A1");
    EXPECT_EQ(md5.format_byte_hex(0), "00");
    EXPECT_EQ(md5.format_byte_hex(0xAB), "AB");
    EXPECT_EQ(md5.format_byte_hex(0x1FF), "FF");  // only the low byte counts
}

TEST(Md5Hasher, AuxiliaryFunctions) {
    const Md5Hasher md5;
    const std::uint32_t x = 0xF0F0F0F0, y = 0xFF00FF00, z = 0xCCCCCCCC;
    // The expected values are the standard MD5 functions: F = (x&y)|(~x&z), G = (x&z)|(y&~z), H =
    // x^y^z, I = y^(x|~z). For G, x&z = C0C0C0C0 and y&~z = 33003300, giving F3C0F3C0.
    EXPECT_EQ(md5.apply_md5_f(x, y, z), (x & y) | (~x & z));
    EXPECT_EQ(md5.apply_md5_f(x, y, z), 0xFC0CFC0Cu);
    EXPECT_EQ(md5.apply_md5_g(x, y, z), 0xF3C0F3C0u);
    EXPECT_EQ(md5.apply_md5_h(x, y, z), 0xC33CC33Cu);
    EXPECT_EQ(md5.apply_md5_i(x, y, z), 0x0CF30CF3u);
}

// The 64 steps written out through the step methods, in the order of the
// standard; the block transform must give the same state.
void transform_through_steps(const Md5Hasher& m, std::uint32_t& a, std::uint32_t& b,
                             std::uint32_t& c, std::uint32_t& d,
                             const std::array<std::uint32_t, 16>& x) {
    // Rotation amounts per round, chosen by step modulo 4.
    static const int shifts[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    // Stepping through this array in turn gives the standard word order: step 0 works on (a, b, c,
    // d), step 1 on (d, a, b, c), step 2 on (c, d, a, b).
    std::uint32_t* roles[4] = {&a, &d, &c, &b};  // a, b, c, d rotate through the steps
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        const int i = step % 16;
        // Message word index per round: i, then (5i+1) mod 16, (3i+5) mod 16 and 7i mod 16.
        int k = 0;
        switch (round) {
            case 0:
                k = i;
                break;
            case 1:
                k = (5 * i + 1) % 16;
                break;
            case 2:
                k = (3 * i + 5) % 16;
                break;
            default:
                k = (7 * i) % 16;
                break;
        }
        // The additive constant is floor(|sin(step + 1)| × 2^32); step 0 gives 0xd76aa478, the
        // value used in the test of the first step below.
        const auto t = static_cast<std::uint32_t>(
            std::floor(std::fabs(std::sin(static_cast<double>(step + 1))) * 4294967296.0));
        std::uint32_t& wa = *roles[step % 4];
        const std::uint32_t wb = *roles[(step + 3) % 4];
        const std::uint32_t wc = *roles[(step + 2) % 4];
        const std::uint32_t wd = *roles[(step + 1) % 4];
        const int s = shifts[round][i % 4];
        switch (round) {
            case 0:
                m.step_md5_ff(wa, wb, wc, wd, x[k], s, t);
                break;
            case 1:
                m.step_md5_gg(wa, wb, wc, wd, x[k], s, t);
                break;
            case 2:
                m.step_md5_hh(wa, wb, wc, wd, x[k], s, t);
                break;
            default:
                m.step_md5_ii(wa, wb, wc, wd, x[k], s, t);
                break;
        }
    }
}

// Two hundred random blocks and starting states: the block transform must leave the same four
// words as the 64 replayed steps.
TEST(Md5Hasher, BlockTransformEqualsTheStepMethods) {
    const Md5Hasher md5;
    std::mt19937 random(64);
    for (int round = 0; round < 200; ++round) {
        std::array<std::uint32_t, 16> block;
        for (auto& w : block)
            w = static_cast<std::uint32_t>(random());
        std::uint32_t state[4], expected[4];
        for (int i = 0; i < 4; ++i)
            state[i] = expected[i] = static_cast<std::uint32_t>(random());
        md5.transform_md5_block(state[0], state[1], state[2], state[3], block);
        transform_through_steps(md5, expected[0], expected[1], expected[2], expected[3], block);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(state[i], expected[i]) << "round " << round;
    }
}

TEST(Md5Hasher, StepReturnsAndStoresTheNewWord) {
    const Md5Hasher md5;
    std::uint32_t a = 0x67452301;
    const std::uint32_t b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
    // First step of the digest of the empty message: x[0] = 0x80.
    const std::uint32_t result = md5.step_md5_ff(a, b, c, d, 0x80, 7, 0xd76aa478);
    EXPECT_EQ(result, a);
    const std::uint32_t sum = 0x67452301u + md5.apply_md5_f(b, c, d) + 0x80u + 0xd76aa478u;
    // The new word is b plus the sum rotated left by 7, written out with shifts of 7 and 25.
    EXPECT_EQ(a, b + ((sum << 7) | (sum >> 25)));
}

// The copy must be a separate object that gives the same digest. After destroy_md5_hasher,
// md5_hasher() is still expected to return a hasher that computes the right digest.
TEST(Md5Hasher, ProgramWideInstanceAndCopy) {
    create_md5_hasher();
    const Md5Hasher& instance = md5_hasher();
    const std::unique_ptr<Md5Hasher> copy = instance.copy_md5_hasher();
    ASSERT_NE(copy.get(), &instance);
    EXPECT_EQ(copy->compute_md5_hex(as_bytes("abc")), instance.compute_md5_hex(as_bytes("abc")));
    destroy_md5_hasher();
    EXPECT_EQ(md5_hasher().compute_md5_hex(as_bytes("abc")), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
}  // namespace textcodec
