#pragma once
// MD5 digests (RFC 1321) of byte arrays as 32 upper-case hexadecimal digits,
// together with the word-level building blocks of the algorithm.
//
// The class holds no state: every method is a function of its arguments and
// may run on any thread at the same time. Words are 32-bit values; all word
// arithmetic is modulo 2^32.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace textcodec {

class Md5Hasher {
  public:
    // Inputs of this many bytes or more are not hashed (the bit count of the
    // message must fit in 32 bits): compute_md5_hex gives the empty text.
    static constexpr std::size_t kMaxInputBytes = std::size_t{1} << 28;

    Md5Hasher() = default;
    Md5Hasher(const Md5Hasher&) = default;
    Md5Hasher& operator=(const Md5Hasher&) = default;
    ~Md5Hasher() = default;

    // A new object that behaves the same; the caller owns it.
    std::unique_ptr<Md5Hasher> copy_md5_hasher() const;

    // The digest of `bytes` in upper-case hexadecimal, or "" when the input
    // holds kMaxInputBytes or more.
    std::string compute_md5_hex(std::span<const std::uint8_t> bytes) const;

    std::uint32_t get_high_word(std::uint32_t value) const;
    std::uint32_t get_low_word(std::uint32_t value) const;
    // (a + b) mod 2^32, added in 16-bit halves with the carry passed on.
    std::uint32_t add_uint32(std::uint32_t a, std::uint32_t b) const;
    // Rotation by any count; 0 and 32 leave the value unchanged.
    std::uint32_t rotate_left(std::uint32_t value, int count) const;
    // The four bytes of the word, low byte first, as 8 hex digits.
    std::string format_word_hex_le(std::uint32_t value) const;
    // The low byte of `value` as two upper-case hex digits.
    std::string format_byte_hex(std::uint32_t value) const;

    std::uint32_t apply_md5_f(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    std::uint32_t apply_md5_g(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    std::uint32_t apply_md5_h(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    std::uint32_t apply_md5_i(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;

    // a := b + rotate_left(a + F(b, c, d) + x + t, s); returns the new a.
    std::uint32_t step_md5_ff(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              std::uint32_t x, int s, std::uint32_t t) const;
    std::uint32_t step_md5_gg(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              std::uint32_t x, int s, std::uint32_t t) const;
    std::uint32_t step_md5_hh(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              std::uint32_t x, int s, std::uint32_t t) const;
    std::uint32_t step_md5_ii(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              std::uint32_t x, int s, std::uint32_t t) const;

    // The 64 steps over one block of 16 words; leaves adding the results to
    // the digest state to the caller.
    void transform_md5_block(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                             std::span<const std::uint32_t, 16> block) const;
};

// The program-wide instance. create_md5_hasher makes it at start (after the
// text converter), destroy_md5_hasher releases it at exit; both run on the
// window thread, before workers start and after they have stopped.
void create_md5_hasher();
void destroy_md5_hasher();
// The program-wide instance. The class is stateless, so before creation and
// after release this gives an equivalent built-in object.
const Md5Hasher& md5_hasher();

}  // namespace textcodec
