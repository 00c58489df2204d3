#pragma once
// Helpers of the updater's tests: an Ed25519 key pair made at run time (no
// key is ever stored in the repository), and zip archives built entry by
// entry with any name, mode or flag, good or hostile.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {
class FixtureServer;
}

namespace updater_test {

// Lets go of every stall of `server` once `bound` has passed without the
// test's end (a bound only a hang reaches), and of each new one after it,
// so that a client that never gives up cannot hang the test. Stops and
// joins when destroyed.
class StallWatchdog {
  public:
    StallWatchdog(test_support::FixtureServer& server, std::chrono::milliseconds bound);
    ~StallWatchdog();
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;

  private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

class KeyPair {
  public:
    KeyPair();  // a fresh random key
    ~KeyPair();
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    std::string public_hex() const;
    std::string sign(const std::string& message) const;  // raw 64 bytes
    // Writes the private key in PEM form.
    void write_private_pem(const std::string& path) const;

  private:
    void* key_;  // EVP_PKEY
};

struct ZipItem {
    std::string name;  // stored exactly as given
    std::string content;
    mode_t mode = S_IFREG | 0644;
    bool unix_made = true;  // "made by" Unix, so the mode counts
    bool utf8_flag = false;
    unsigned long dos_attributes = 0;  // low bits of the external attributes
};

void write_zip(const std::string& path, const std::vector<ZipItem>& items);

// The bytes of a file (UTF-8 path); empty when missing.
std::string file_bytes(const std::string& path);
mode_t file_mode(const std::string& path);  // permission bits; 0 when missing

// Bytes that do not compress (a fixed sequence per seed), so an archive of
// them takes as many blocks as the bytes themselves.
std::string noise(std::size_t size, unsigned seed);

// A request path with its %XX escapes decoded.
std::string percent_decoded(std::string_view path);

// Runs a program with arguments and waits for it; its exit code (-1 when it
// could not start or did not exit normally). Standard output is appended to
// `output` when given.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace updater_test
