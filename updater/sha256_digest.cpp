/*
 * Wraps one libcrypto digest context behind an opaque pointer. The constructor allocates and
 * starts it, update feeds bytes, and finish_hex finalises it once and returns lower-case hex.
 * After any library error a sticky failed_ flag turns every later update into a no-op and makes
 * finish_hex return empty.
 */
#include "updater/sha256_digest.h"

#include <openssl/evp.h>

#include <string_view>

#include "platform/hex_text.h"

namespace updater {
namespace {

EVP_MD_CTX* context_of(void* context) {
    return static_cast<EVP_MD_CTX*>(context);
}

}  // namespace

Sha256Digest::Sha256Digest() : context_(EVP_MD_CTX_new()) {
    failed_ =
        context_ == nullptr || EVP_DigestInit_ex(context_of(context_), EVP_sha256(), nullptr) != 1;
}

Sha256Digest::~Sha256Digest() {
    EVP_MD_CTX_free(context_of(context_));
}

void Sha256Digest::update(const void* data, std::size_t size) {
    // Empty pieces are skipped, so a null pointer with size zero never reaches the library.
    if (!failed_ && size > 0)
        failed_ = EVP_DigestUpdate(context_of(context_), data, size) != 1;
}

std::string Sha256Digest::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (failed_ || EVP_DigestFinal_ex(context_of(context_), digest, &size) != 1) {
        failed_ = true;
        return {};
    }
    failed_ = true;  // nothing more may be added
    return platform::hex_text(std::string_view(reinterpret_cast<const char*>(digest), size),
                              platform::HexCase::lower);
}

}  // namespace updater
