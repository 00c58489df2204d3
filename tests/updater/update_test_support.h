#pragma once
// Helpers of the updater's tests: an Ed25519 key pair made at run time (no
// key is ever stored in the repository), and zip archives built entry by
// entry with any name, mode or flag, good or hostile.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fixture_server.h"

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

// The program of the updater's pass tests. Its program folder is the
// sandbox's: four files that change ("Pictrawl", a script that touches
// "started" beside it; "settings.ini", which gives the version; "update";
// "sub/data.txt") and one that stays ("same.txt"). Version 1.0.1 is
// installed (its list is up.dat) and published into the folder
// service()-v1, version 1.0.2 (the four files changed, their dates an hour
// old) into service(), both signed by key(). The source and
// service folders lie beside the sandbox and go with this object.
class PublishedProgram {
  public:
    // `sandbox` is the program folder; `publisher` the publishing tool.
    PublishedProgram(const std::string& sandbox, std::string publisher);
    ~PublishedProgram();
    PublishedProgram(const PublishedProgram&) = delete;
    PublishedProgram& operator=(const PublishedProgram&) = delete;

    const std::string& root() const { return root_; }      // the program folder, links resolved
    const std::string& source() const { return source_; }  // version 2's files
    const std::string& service() const { return service_; }
    const KeyPair& key() const { return key_; }

    // Publishes the program folder `from` as `version` into `out`.
    void publish(const std::string& from, const std::string& version, const std::string& out) const;
    // The list inside a published folder's up.dat.zip.
    std::string list_of(const std::string& out) const;
    // Puts that list in place as the installed list.
    void install_list_of(const std::string& out) const;
    // Serves `list` signed by `signer` (or with `signature`) in place of
    // the published list.
    void serve_list(const std::string& list, const KeyPair& signer,
                    std::string signature = {}) const;
    // The files below the program folder (not its working folder, the
    // settings or the marker "started"), with their modes.
    std::map<std::string, std::pair<std::string, int>> program_files() const;

    static void write_program_file(const std::string& folder, const std::string& relative,
                                   const std::string& content, int mode,
                                   std::filesystem::file_time_type time);

  private:
    std::string sandbox_;
    std::string publisher_;
    std::string root_;
    std::string source_;
    std::string service_;
    KeyPair key_;
};

// Bytes that do not compress (a fixed sequence per seed), so an archive of
// them takes as many blocks as the bytes themselves.
std::string noise(std::size_t size, unsigned seed);

// A request path with its %XX escapes decoded.
std::string percent_decoded(std::string_view path);

// The name a request asks for in the service's update folder, below
// "/svc/gengxin/", its %XX escapes decoded; nullopt for any other path.
std::optional<std::string> update_folder_name(const test_support::RecordedRequest& request);
// The file `name` of a published update folder as the service answers it,
// in ranges; 404 for a name that is no file of the folder.
test_support::Reply update_file_reply(const std::string& folder, const std::string& name);

// Runs a program with arguments and waits for it; its exit code (-1 when it
// could not start or did not exit normally). What it prints, on standard
// output and standard error, is appended to `output` when given.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace updater_test
