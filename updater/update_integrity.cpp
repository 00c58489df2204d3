/*
 * Checks an update's integrity with OpenSSL's libcrypto and the local SHA-256 helper. The hex
 * public key is parsed first and then drives an Ed25519 check of the list's exact bytes. Digests
 * of byte strings or of files come out as lower-case hex text. The functions keep no state; each
 * failure along the way becomes false, nullopt or an io status.
 */
#include "updater/update_integrity.h"

#include <memory>

#include <openssl/evp.h>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/hex_text.h"
#include "updater/sha256_digest.h"

namespace updater {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view hex) {
    // Blanks around the text are trimmed before decoding; text that bytes_from_hex rejects, or
    // that decodes to anything but 32 bytes (64 hex digits), gives nullopt.
    const std::optional<std::string> bytes = platform::bytes_from_hex(platform::trim_blanks(hex));
    if (!bytes || bytes->size() != kPublicKeySize)
        return std::nullopt;
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool verify_list_signature(std::string_view public_key_hex, std::string_view message,
                           std::string_view signature) {
    const auto key = parse_public_key(public_key_hex);
    // Both lengths are checked before any OpenSSL object is made, so a malformed key or a
    // signature of other than 64 bytes never reaches the library.
    if (!key || signature.size() != kSignatureSize)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx)
        return false;
    // Ed25519 takes no separate digest, so the digest type is null and the message is verified in
    // one EVP_DigestVerify call; only a return of 1 counts, so both a mismatch and a library error
    // read as false.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish_hex();
}

platform::Result<std::string> sha256_file_hex(std::string_view path,
                                              const std::function<void()>& between) {
    const std::string native = platform::native_path(path);
    Sha256Digest digest;
    // 1 MiB pieces: a few milliseconds of hashing between two event rounds.
    const platform::Status read =
        platform::read_in_pieces(native, 1u << 20, [&](std::span<const std::uint8_t> piece) {
            digest.update(piece.data(), piece.size());
            if (between)
                between();
        });
    // A read failure keeps its message but is reported as Errc::io, as is an empty digest below.
    if (!read)
        return platform::Status(platform::Errc::io, read.message());
    std::string hex = digest.finish_hex();
    if (hex.empty())
        return platform::Status(platform::Errc::io, "SHA-256 failed");
    return hex;
}

// Upper-case digits are refused, so an accepted digest has the same lower-case form that
// sha256_hex and sha256_file_hex produce.
bool is_digest_text(std::string_view text) {
    if (text.size() != kDigestHexSize)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace updater
