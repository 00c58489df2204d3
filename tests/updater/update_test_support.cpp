/*
 * Helpers shared by the updater tests: an Ed25519 KeyPair that signs lists and gives its public
 * key as hex, a minizip archive writer, file and mode readers, a process runner and HTTP reply
 * helpers. PublishedProgram lays out an installed program, publishes release 1.0.1 and then 1.0.2
 * of it with an external publisher tool, and installs the first release's list, so the service
 * offers a newer list than the one installed; tests may then replace the served list with
 * serve_list. StallWatchdog releases a FixtureServer's stalled requests once a bound has passed.
 */
#include "tests/updater/update_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "tests/support/fixture_server.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace updater_test {

StallWatchdog::StallWatchdog(test_support::FixtureServer& server, std::chrono::milliseconds bound)
    : thread_([this, &server, bound] {
          // Waits up to bound for the destructor; if it comes first, the thread ends without
          // touching the server.
          if (test_support::wait_for([this] { return ended_.load(); }, bound))
              return;
          // Past the bound, stalls are released every 100 ms until ended_ is set, so requests that
          // stall later are freed too.
          while (!test_support::wait_for([this] { return ended_.load(); },
                                         std::chrono::milliseconds(100))) {
              server.release_stalls();
          }
      }) {}

StallWatchdog::~StallWatchdog() {
    // ended_ is set before join so the thread's wait ends and join can return.
    ended_ = true;
    thread_.join();
}

// Each KeyPair makes its own Ed25519 key; a failed creation throws.
KeyPair::KeyPair() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (key_ == nullptr)
        throw std::runtime_error("no Ed25519 key");
}

KeyPair::~KeyPair() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string KeyPair::public_hex() const {
    // An Ed25519 public key is 32 bytes, which gives the 64 lower-case hex digits parse_public_key
    // expects.
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &size);
    std::string hex;
    char two[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", raw[i]);
        hex += two;
    }
    return hex;
}

std::string KeyPair::sign(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 signatures are 64 bytes, so the buffer is sized up front.
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // No digest is named because Ed25519 hashes internally and signs the message in one
    // EVP_DigestSign call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return signature;
}

void KeyPair::write_private_pem(const std::string& path) const {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        throw std::runtime_error("cannot write " + path);
    // Written without a cipher, so the publisher reads it without a passphrase.
    PEM_write_PrivateKey(out, static_cast<EVP_PKEY*>(key_), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
}

void write_zip(const std::string& path, const std::vector<ZipItem>& items) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        throw std::runtime_error("cannot create " + path);
    for (const ZipItem& item : items) {
        zip_fileinfo info{};
        // The Unix mode sits in the high 16 bits of the external attributes, the DOS attributes in
        // the low bits.
        info.external_fa = (static_cast<uLong>(item.mode) << 16) | item.dos_attributes;
        // Version made by: host 3, Unix, in the high byte when unix_made is set, else 0, with 20
        // in the low byte.
        const uLong made_by = (item.unix_made ? 3u << 8 : 0u) | 20u;
        // Raw deflate (-MAX_WBITS) as zip entries use; general flag bit 11 marks the name as
        // UTF-8.
        zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, made_by,
                                item.utf8_flag ? (1u << 11) : 0u, 0);
        zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string.
    out << in.rdbuf();
    return out.str();
}

mode_t file_mode(const std::string& path) {
    struct stat st {};
    // Keeps the permission, setuid, setgid and sticky bits; 0 when stat fails.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

namespace {
namespace fs = std::filesystem;
}  // namespace

PublishedProgram::PublishedProgram(const std::string& sandbox, std::string publisher)
    : sandbox_(sandbox),
      publisher_(std::move(publisher)),
      root_(fs::canonical(sandbox).string()),
      source_(sandbox + "-source"),
      service_(sandbox + "-service") {
    using namespace std::chrono_literals;
    // Release 1 files are dated 48 hours back and changed release 2 files 1 hour back, so updated
    // files carry newer dates than installed ones.
    const auto old_time = fs::file_time_type::clock::now() - 48h;
    // The program is a script that touches a started file beside it, so tests can see it was run.
    write_program_file(root_, "Pictrawl", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n", 0755,
                       old_time);
    write_program_file(root_, "update", noise(50 * 1024, 1), 0755, old_time);
    write_program_file(root_, "sub/data.txt", noise(30 * 1024, 2), 0640, old_time);
    write_program_file(root_, "same.txt", "unchanged", 0644, old_time);
    // A release tells the program its version in its settings.
    write_program_file(root_, "settings.ini", "[settings]\r\nversion_text=1.0.1\r\n", 0644,
                       old_time);

    fs::create_directories(source_);
    // source_ starts as a copy of the installed tree and is published as 1.0.1 before any release
    // 2 change is written.
    fs::copy(root_, source_, fs::copy_options::recursive);
    publish(source_, "1.0.1", service_ + "-v1");
    const auto new_time = fs::file_time_type::clock::now() - 1h;
    // Four files change for 1.0.2; same.txt keeps its bytes and date in both releases.
    write_program_file(source_, "Pictrawl",
                       "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n# version 2\n", 0755,
                       new_time);
    write_program_file(source_, "update", noise(300 * 1024, 3), 0755, new_time);
    write_program_file(source_, "sub/data.txt", noise(200 * 1024, 4), 0640, new_time);
    write_program_file(source_, "settings.ini", "[settings]\r\nversion_text=1.0.2\r\n", 0644,
                       new_time);
    publish(source_, "1.0.2", service_);
    // Runs last because it reads the list that the first publish wrote into service-v1.
    install_list_of(service_ + "-v1");
}

PublishedProgram::~PublishedProgram() {
    std::error_code ignored;
    // Removes the sibling folders and key file made next to the sandbox, ignoring any that are
    // missing.
    for (const std::string& folder : {source_, service_, service_ + "-v1", sandbox_ + "-list"})
        fs::remove_all(folder, ignored);
    fs::remove(sandbox_ + "-key.pem", ignored);
}

void PublishedProgram::write_program_file(const std::string& folder, const std::string& relative,
                                          const std::string& content, int mode,
                                          fs::file_time_type time) {
    const fs::path path = fs::path(folder) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    fs::permissions(path, fs::perms(mode));
    // Set after the write and permissions, since writing the file would change its write time.
    fs::last_write_time(path, time);
}

void PublishedProgram::publish(const std::string& from, const std::string& version,
                               const std::string& out) const {
    const std::string pem = sandbox_ + "-key.pem";
    // The key file is written once, so both releases are signed with key_.
    if (!fs::exists(pem))
        key_.write_private_pem(pem);
    std::string output;
    // Arguments: source folder, version, private key file, output folder; a nonzero exit throws
    // with the tool's combined output.
    if (run_program({publisher_, from, version, pem, out}, &output) != 0)
        throw std::runtime_error("publishing " + from + " failed: " + output);
}

std::string PublishedProgram::list_of(const std::string& out) const {
    const std::string scratch = sandbox_ + "-list";
    fs::create_directories(scratch);
    unzFile zip = unzOpen64((out + "/up.dat.zip").c_str());
    std::string list;
    // The entry is located by exact, case-sensitive name and read in 64 KiB pieces.
    if (zip != nullptr && unzLocateFile(zip, "up.dat", 1) == UNZ_OK &&
        unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[1 << 16];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            list.append(buffer, static_cast<std::size_t>(n));
        unzCloseCurrentFile(zip);
    }
    if (zip != nullptr)
        unzClose(zip);
    // A missing archive, a missing entry and an empty list all throw the same error.
    if (list.empty())
        throw std::runtime_error("no list in " + out);
    return list;
}

void PublishedProgram::install_list_of(const std::string& out) const {
    const std::string list = list_of(out);
    std::ofstream(root_ + "/up.dat", std::ios::binary | std::ios::trunc)
        .write(list.data(), static_cast<std::streamsize>(list.size()));
}

void PublishedProgram::serve_list(const std::string& list, const KeyPair& signer,
                                  std::string signature) const {
    // An empty signature means sign with signer; a given one is used as is, which lets tests serve
    // a signature that does not match.
    if (signature.empty())
        signature = signer.sign(list);
    write_zip(service_ + "/up.dat.zip", {{"up.dat", list}, {"up.dat.sig", signature}});
}

std::map<std::string, std::pair<std::string, int>> PublishedProgram::program_files() const {
    std::map<std::string, std::pair<std::string, int>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        const std::string path = entry.path().string().substr(root_.size() + 1);
        // Skips the working folder, settings.ini, the started marker and anything not a regular
        // file; the map holds each remaining path's bytes and permission bits.
        if (path.starts_with("update.work") || path == "settings.ini" || path == "started" ||
            !entry.is_regular_file()) {
            continue;
        }
        files[path] = {file_bytes(entry.path().string()),
                       static_cast<int>(file_mode(entry.path().string()))};
    }
    return files;
}

std::string noise(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The seed sets the start state and each byte is the top byte after one linear congruential
    // step, so a seed gives the same bytes every time.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string percent_decoded(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // %XX becomes the byte with that hex value.
        if (path[i] == '%' && i + 2 < path.size()) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(path[i]);
        }
    }
    return out;
}

std::optional<std::string> update_folder_name(const test_support::RecordedRequest& request) {
    constexpr std::string_view kFolder = "/svc/gengxin/";
    // Paths outside the update folder give no name; the remainder is percent-decoded into one.
    if (!request.path.starts_with(kFolder))
        return std::nullopt;
    return percent_decoded(std::string_view(request.path).substr(kFolder.size()));
}

test_support::Reply update_file_reply(const std::string& folder, const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    // A name with a slash, or one that is not a regular file, gets not_found, so only plain files
    // directly in folder are served.
    if (name.find('/') != std::string::npos || !std::filesystem::is_regular_file(file))
        return test_support::Reply::not_found();
    return test_support::Reply::ok(file_bytes(file.string()), "application/octet-stream").ranges();
}

int run_program(const std::vector<std::string>& argv, std::string* output) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipe_fds[2];
    // O_CLOEXEC closes both raw pipe ends in the child at exec, while the dup2 copies on 1 and 2
    // stay open, so stdout and stderr share the pipe.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = 0;
    // posix_spawn takes args[0] as a path and does not search PATH.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent then closes its write end; while it stayed open, the read loop would never see
    // end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (error != 0) {
        ::close(pipe_fds[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t n = 0;
    // Output is read to end of file before waitpid, so a child with more output than the pipe
    // holds cannot block forever.
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        if (output != nullptr)
            output->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code, or -1 for a failed spawn or a child that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace updater_test
