#pragma once
// The integrity check of an update: the list up.dat is signed with Ed25519
// (the raw 64-byte signature over its exact bytes, shipped as up.dat.sig),
// and each file section of the list carries "文件校验", the lower-case hex
// SHA-256 of the unpacked file. The trust anchor is the setting
// update_signing_public_key (hex of the raw 32-byte public key).
//
// Every check fails closed: a key that is missing or malformed, a signature
// of the wrong length and any library failure all read as "not verified".
// Pure functions over OpenSSL's libcrypto; any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/text.h"

namespace updater {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kDigestHexSize = 64;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;

// The key from its hex text (upper or lower case, blanks around it allowed);
// nullopt unless it is exactly 64 hex digits.
std::optional<PublicKey> parse_public_key(std::string_view hex);

// True only when `signature` is a valid Ed25519 signature of `message` under
// the key given as hex text.
bool verify_list_signature(std::string_view public_key_hex, std::string_view message,
                           std::string_view signature);

// Lower-case hex SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);

// Lower-case hex SHA-256 of a file (system path), read in pieces; `between`
// runs after each piece (the window thread lets its events run there).
platform::Result<std::string> sha256_file_hex(std::string_view path,
                                              const std::function<void()>& between = {});

// A well-formed digest text: exactly 64 lower-case hex digits.
bool is_digest_text(std::string_view text);

}  // namespace updater
