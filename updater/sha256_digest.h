#pragma once
// SHA-256 of bytes that come piece by piece (a file as it is unpacked or
// read), over OpenSSL's libcrypto. Any thread; one object per digest.

#include <cstddef>
#include <string>

namespace updater {

class Sha256Digest {
  public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void update(const void* data, std::size_t size);
    // Lower-case hex of the digest of everything given; empty when the
    // library failed at any point. Once only.
    std::string finish_hex();

  private:
    void* context_;  // EVP_MD_CTX
    bool failed_ = false;
};

}  // namespace updater
