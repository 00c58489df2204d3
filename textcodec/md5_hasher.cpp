/*
 * Computes MD5 digests of byte spans as hex text, with two sets of step code that give the same
 * words: a native path (FastSteps, transform_fast, DigestState) and member step methods that add
 * in 16-bit halves through finish_step and add_uint32. compute_md5_hex cuts the input into 64-byte
 * blocks, loads each as 16 words low byte first, runs the 64 steps on copies of the state and adds
 * the results back. It then pads the rest into one or two final blocks and writes the four state
 * words low byte first. transform_md5_block uses the native path as well. A program-wide instance
 * sits in an atomic pointer, and md5_hasher falls back to a local object while none is set.
 */
#include "textcodec/md5_hasher.h"

#include "platform/hex_text.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace textcodec {
namespace {

// The sine-derived constants of the 64 steps, in step order.
constexpr std::array<std::uint32_t, 64> kStepConstants = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Starting digest words; every compute_md5_hex call begins from these through DigestState.
constexpr std::uint32_t kInitialA = 0x67452301;
constexpr std::uint32_t kInitialB = 0xefcdab89;
constexpr std::uint32_t kInitialC = 0x98badcfe;
constexpr std::uint32_t kInitialD = 0x10325476;

// The block transform in native 32-bit arithmetic. Unsigned addition wraps
// modulo 2^32 and std::rotl is the same rotation, so the results equal those
// of the step methods, which add in 16-bit halves; the tests compare both on
// random blocks. The functions are written in equivalent forms that leave
// fewer operations on the dependency chain through b.
struct FastSteps {
    // Each step adds the message word and step constant first, because they do not depend on b, c
    // or d.
    static inline void ff(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, int s, std::uint32_t t) {
        a += x + t;
        // Same value as apply_md5_f(b, c, d): where b has a 1 bit, c ^ d ^ d gives c; where b has
        // a 0 bit, only d is left.
        a += ((c ^ d) & b) ^ d;
        a = b + std::rotl(a, s);
    }
    static inline void gg(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, int s, std::uint32_t t) {
        a += x + t;
        // G is split into two additions. c & ~d and b & d never share a set bit, so adding them
        // gives the same value as OR-ing them.
        a += (c & ~d);
        a += (b & d);
        a = b + std::rotl(a, s);
    }
    static inline void hh(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, int s, std::uint32_t t) {
        a += x + t;
        a += (c ^ d) ^ b;
        a = b + std::rotl(a, s);
    }
    static inline void ii(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, int s, std::uint32_t t) {
        a += x + t;
        // Same as apply_md5_i(b, c, d), with the arguments in the order b, c, d.
        a += c ^ (b | ~d);
        a = b + std::rotl(a, s);
    }
};

// Runs the 64 steps on local copies and writes a0..d0 only at the end. The caller still has to add
// the results to the previous state. The registers rotate by one place each step, and each round
// has its own four shift counts.
inline void transform_fast(std::uint32_t& a0, std::uint32_t& b0, std::uint32_t& c0,
                           std::uint32_t& d0, const std::uint32_t* x) {
    std::uint32_t a = a0, b = b0, c = c0, d = d0;
    const auto& k = kStepConstants;
    using S = FastSteps;
    S::ff(a, b, c, d, x[0], 7, k[0]);
    S::ff(d, a, b, c, x[1], 12, k[1]);
    S::ff(c, d, a, b, x[2], 17, k[2]);
    S::ff(b, c, d, a, x[3], 22, k[3]);
    S::ff(a, b, c, d, x[4], 7, k[4]);
    S::ff(d, a, b, c, x[5], 12, k[5]);
    S::ff(c, d, a, b, x[6], 17, k[6]);
    S::ff(b, c, d, a, x[7], 22, k[7]);
    S::ff(a, b, c, d, x[8], 7, k[8]);
    S::ff(d, a, b, c, x[9], 12, k[9]);
    S::ff(c, d, a, b, x[10], 17, k[10]);
    S::ff(b, c, d, a, x[11], 22, k[11]);
    S::ff(a, b, c, d, x[12], 7, k[12]);
    S::ff(d, a, b, c, x[13], 12, k[13]);
    S::ff(c, d, a, b, x[14], 17, k[14]);
    S::ff(b, c, d, a, x[15], 22, k[15]);

    // Round two reads the words at (1 + 5i) mod 16.
    S::gg(a, b, c, d, x[1], 5, k[16]);
    S::gg(d, a, b, c, x[6], 9, k[17]);
    S::gg(c, d, a, b, x[11], 14, k[18]);
    S::gg(b, c, d, a, x[0], 20, k[19]);
    S::gg(a, b, c, d, x[5], 5, k[20]);
    S::gg(d, a, b, c, x[10], 9, k[21]);
    S::gg(c, d, a, b, x[15], 14, k[22]);
    S::gg(b, c, d, a, x[4], 20, k[23]);
    S::gg(a, b, c, d, x[9], 5, k[24]);
    S::gg(d, a, b, c, x[14], 9, k[25]);
    S::gg(c, d, a, b, x[3], 14, k[26]);
    S::gg(b, c, d, a, x[8], 20, k[27]);
    S::gg(a, b, c, d, x[13], 5, k[28]);
    S::gg(d, a, b, c, x[2], 9, k[29]);
    S::gg(c, d, a, b, x[7], 14, k[30]);
    S::gg(b, c, d, a, x[12], 20, k[31]);

    // Round three reads the words at (5 + 3i) mod 16.
    S::hh(a, b, c, d, x[5], 4, k[32]);
    S::hh(d, a, b, c, x[8], 11, k[33]);
    S::hh(c, d, a, b, x[11], 16, k[34]);
    S::hh(b, c, d, a, x[14], 23, k[35]);
    S::hh(a, b, c, d, x[1], 4, k[36]);
    S::hh(d, a, b, c, x[4], 11, k[37]);
    S::hh(c, d, a, b, x[7], 16, k[38]);
    S::hh(b, c, d, a, x[10], 23, k[39]);
    S::hh(a, b, c, d, x[13], 4, k[40]);
    S::hh(d, a, b, c, x[0], 11, k[41]);
    S::hh(c, d, a, b, x[3], 16, k[42]);
    S::hh(b, c, d, a, x[6], 23, k[43]);
    S::hh(a, b, c, d, x[9], 4, k[44]);
    S::hh(d, a, b, c, x[12], 11, k[45]);
    S::hh(c, d, a, b, x[15], 16, k[46]);
    S::hh(b, c, d, a, x[2], 23, k[47]);

    // Round four reads the words at 7i mod 16.
    S::ii(a, b, c, d, x[0], 6, k[48]);
    S::ii(d, a, b, c, x[7], 10, k[49]);
    S::ii(c, d, a, b, x[14], 15, k[50]);
    S::ii(b, c, d, a, x[5], 21, k[51]);
    S::ii(a, b, c, d, x[12], 6, k[52]);
    S::ii(d, a, b, c, x[3], 10, k[53]);
    S::ii(c, d, a, b, x[10], 15, k[54]);
    S::ii(b, c, d, a, x[1], 21, k[55]);
    S::ii(a, b, c, d, x[8], 6, k[56]);
    S::ii(d, a, b, c, x[15], 10, k[57]);
    S::ii(c, d, a, b, x[6], 15, k[58]);
    S::ii(b, c, d, a, x[13], 21, k[59]);
    S::ii(a, b, c, d, x[4], 6, k[60]);
    S::ii(d, a, b, c, x[11], 10, k[61]);
    S::ii(c, d, a, b, x[2], 15, k[62]);
    S::ii(b, c, d, a, x[9], 21, k[63]);

    a0 = a;
    b0 = b;
    c0 = c;
    d0 = d;
}

// Reads the 16 words of a 64-byte block, low byte first.
inline void load_block(const std::uint8_t* bytes, std::uint32_t* words) {
    // On little-endian machines the memory layout already is the word order, so a plain copy is
    // enough; otherwise each word is built from its four bytes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words, bytes, 64);
    } else {
        for (int i = 0; i < 16; ++i) {
            words[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                       std::uint32_t{bytes[4 * i + 2]} << 16 |
                       std::uint32_t{bytes[4 * i + 3]} << 24;
        }
    }
}

// Running digest state, starting from the initial words; each 64-byte block is fed in order
// through add_block.
struct DigestState {
    std::uint32_t a = kInitialA, b = kInitialB, c = kInitialC, d = kInitialD;

    // Transforms copies of the state and then adds them back word by word, wrapping modulo 2^32.
    void add_block(const std::uint8_t* bytes) {
        std::uint32_t words[16];
        load_block(bytes, words);
        std::uint32_t ta = a, tb = b, tc = c, td = d;
        transform_fast(ta, tb, tc, td, words);
        a += ta;
        b += tb;
        c += tc;
        d += td;
    }
};

// Writes the four bytes of the word low byte first, so the text follows the byte order of the
// digest.
void append_word_hex_le(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        platform::append_hex_pair(out, value >> shift);
}

// Owned by this pointer: create_md5_hasher and destroy_md5_hasher exchange it and delete the old
// object.
std::atomic<Md5Hasher*> g_instance{nullptr};

// b + rotate_left(a + aux + x + t, s), every addition in 16-bit halves; aux is
// the value of the step's auxiliary function.
std::uint32_t finish_step(const Md5Hasher& m, std::uint32_t a, std::uint32_t b, std::uint32_t aux,
                          std::uint32_t x, int s, std::uint32_t t) {
    // The additions run in the order a + aux, + x, + t, then the rotation, then + b. This is the
    // same formula as FastSteps.
    return m.add_uint32(b,
                        m.rotate_left(m.add_uint32(m.add_uint32(m.add_uint32(a, aux), x), t), s));
}

}  // namespace

// The class holds no data, so the copy behaves like the original.
std::unique_ptr<Md5Hasher> Md5Hasher::copy_md5_hasher() const {
    return std::make_unique<Md5Hasher>(*this);
}

std::string Md5Hasher::compute_md5_hex(std::span<const std::uint8_t> bytes) const {
    const std::size_t length = bytes.size();
    // At 2^28 bytes or more the bit count would no longer fit below 2^31, so the empty text is
    // returned.
    if (length >= kMaxInputBytes)
        return {};

    DigestState state;
    // whole is the length rounded down to a multiple of 64; for 100 bytes it is 64, leaving 36
    // bytes for the tail.
    const std::size_t whole = length / 64 * 64;
    for (std::size_t pos = 0; pos < whole; pos += 64)
        state.add_block(bytes.data() + pos);

    // The rest of the message, the 0x80 byte, zeros up to 56 mod 64 and the
    // bit count (below 2^31 because of the size limit) fill one or two blocks.
    std::uint8_t tail[128] = {};
    const std::size_t rest = length - whole;
    // When the input is empty (or a multiple of 64 bytes), nothing is copied, so memcpy is never
    // called with an empty or null source.
    if (rest > 0)
        std::memcpy(tail, bytes.data() + whole, rest);
    // The tail array is zero-initialised, so everything after the 0x80 byte and before the bit
    // count is already zero.
    tail[rest] = 0x80;
    // The bit count takes the last 8 bytes of a block. With rest 55, the 0x80 byte sits at 55 and
    // the count at 56..63; with rest 56, the tail needs a second block and the count goes at
    // 120..127.
    const std::size_t tail_length = rest < 56 ? 64 : 128;
    // For 100 bytes the count is 800, written low byte first into the last eight tail bytes.
    const std::uint64_t bit_count = std::uint64_t{length} * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tail_length - 8 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bit_count >> (8 * i));
    }
    // The second tail block is added only when the padding spilled over 64 bytes.
    state.add_block(tail);
    if (tail_length == 128)
        state.add_block(tail + 64);

    std::string out;
    out.reserve(32);
    append_word_hex_le(out, state.a);
    append_word_hex_le(out, state.b);
    append_word_hex_le(out, state.c);
    append_word_hex_le(out, state.d);
    return out;
}

std::uint32_t Md5Hasher::get_high_word(std::uint32_t value) const {
    return value >> 16;
}

std::uint32_t Md5Hasher::get_low_word(std::uint32_t value) const {
    return value & 0xFFFF;
}

// Example: 0x0001FFFF + 1 gives low 0x10000 and high 2, so the result is 0x00020000. 0xFFFFFFFF +
// 1 gives a high part of 0x10000, which the mask cuts off, so the result is 0.
std::uint32_t Md5Hasher::add_uint32(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t low = get_low_word(a) + get_low_word(b);
    // The carry out of the low half is added into the high half; keeping only the low 16 bits of
    // high drops the final carry, giving the wrap modulo 2^32.
    const std::uint32_t high = get_high_word(a) + get_high_word(b) + (low >> 16);
    return (get_low_word(high) << 16) | get_low_word(low);
}

// std::rotl takes the count modulo 32, and a negative count rotates right.
std::uint32_t Md5Hasher::rotate_left(std::uint32_t value, int count) const {
    return std::rotl(value, count);
}

std::string Md5Hasher::format_word_hex_le(std::uint32_t value) const {
    std::string out;
    out.reserve(8);
    // Masking with 0xFF hands format_byte_hex only the byte at this shift.
    for (int shift = 0; shift < 32; shift += 8)
        out += format_byte_hex((value >> shift) & 0xFF);
    return out;
}

std::string Md5Hasher::format_byte_hex(std::uint32_t value) const {
    std::string out;
    platform::append_hex_pair(out, value);
    return out;
}

// Each bit comes from y where x has a 1 bit and from z where x has a 0 bit.
std::uint32_t Md5Hasher::apply_md5_f(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return (x & y) | (~x & z);
}

// Each bit comes from x where z has a 1 bit and from y where z has a 0 bit.
std::uint32_t Md5Hasher::apply_md5_g(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return (x & z) | (y & ~z);
}

std::uint32_t Md5Hasher::apply_md5_h(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return x ^ y ^ z;
}

std::uint32_t Md5Hasher::apply_md5_i(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return y ^ (x | ~z);
}

std::uint32_t Md5Hasher::step_md5_ff(std::uint32_t& a, std::uint32_t b, std::uint32_t c,
                                     std::uint32_t d, std::uint32_t x, int s,
                                     std::uint32_t t) const {
    // Writes the new value back into a and also returns it, so callers can chain or inspect the
    // step.
    return a = finish_step(*this, a, b, apply_md5_f(b, c, d), x, s, t);
}

std::uint32_t Md5Hasher::step_md5_gg(std::uint32_t& a, std::uint32_t b, std::uint32_t c,
                                     std::uint32_t d, std::uint32_t x, int s,
                                     std::uint32_t t) const {
    return a = finish_step(*this, a, b, apply_md5_g(b, c, d), x, s, t);
}

std::uint32_t Md5Hasher::step_md5_hh(std::uint32_t& a, std::uint32_t b, std::uint32_t c,
                                     std::uint32_t d, std::uint32_t x, int s,
                                     std::uint32_t t) const {
    return a = finish_step(*this, a, b, apply_md5_h(b, c, d), x, s, t);
}

std::uint32_t Md5Hasher::step_md5_ii(std::uint32_t& a, std::uint32_t b, std::uint32_t c,
                                     std::uint32_t d, std::uint32_t x, int s,
                                     std::uint32_t t) const {
    return a = finish_step(*this, a, b, apply_md5_i(b, c, d), x, s, t);
}

void Md5Hasher::transform_md5_block(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                    std::uint32_t& d,
                                    std::span<const std::uint32_t, 16> block) const {
    // Uses the native steps, not the member step methods; the two give the same words.
    transform_fast(a, b, c, d, block.data());
}

void create_md5_hasher() {
    // Installing a new object first and deleting the one it replaced leaves exactly one instance
    // after repeated calls.
    Md5Hasher* previous = g_instance.exchange(new Md5Hasher(), std::memory_order_acq_rel);
    delete previous;
}

void destroy_md5_hasher() {
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

const Md5Hasher& md5_hasher() {
    static const Md5Hasher stateless;
    // The acquire load pairs with the exchange in create_md5_hasher, so the constructed object is
    // visible to this thread. While no instance is set, the function-local object is returned
    // instead.
    const Md5Hasher* instance = g_instance.load(std::memory_order_acquire);
    return instance ? *instance : stateless;
}

}  // namespace textcodec
