// The updater's whole pass against a plain client, in the same run (needs a
// display: run under tools/desktop_session.sh). Version 1 of a program of
// 200 files of 1 MiB is installed, version 2 (every file changed) is served
// by nginx on loopback.
//
// - BM_InstallAgainstPeer: rounds of ours and the peer, one after the other
//   in alternating order, each on a fresh copy of version 1; each run's
//   installed bytes are checked afterwards (outside the time). Counters:
//   the median time of each, their ratio, and max_event_gap_ms, the longest
//   time the wizard's window went without dispatching its events (its timer
//   of 5 ms ticks whenever it does).
//     ours: the wizard's two steps as a user clicks them (the list fetched,
//       its signature checked and compared; every file downloaded in 20 KiB
//       ranged requests, unpacked, checked and installed, all or none).
//     peer: a plain libcurl easy-handle loop on one kept-alive connection
//       making the same ranged requests: the list archive, unzipped with
//       minizip and its Ed25519 signature checked; then each archive,
//       unzipped with the SHA-256 of the file taken and compared with the
//       list's, and renamed into place.
// - BM_EventGapWhileABlockIsAwaited: the wizard's pass from a fixture server
//   that holds back each of the first five blocks of one archive for 300 ms;
//   max_event_gap_ms is the longest time the window went without events.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <minizip/unzip.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/description.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_thread.h"
#include "tests/support/fixture_server.h"
#include "tests/support/nginx_server.h"
#include "updater/update_wizard_window.h"

// Passed to posix_spawn so that openssl and the publishing program inherit this process's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Versions 1 and 2 each hold 200 files of 1 MiB; kBlock matches the 20 KiB ranged requests of both
// sides.
constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 1u << 20;
constexpr long kBlock = 20 * 1024;

std::string name_of(int i) {
    return "file" + std::to_string(i) + ".bin";
}

// What each version changes: the files and the settings that give its version.
const std::vector<std::string>& changed_names() {
    // Built once: file0.bin to file199.bin, then settings.ini, 201 names in all. This order drives
    // the peer's fetches, its renames and the checks in holds_version_2.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < kFiles; ++i)
            all.push_back(name_of(i));
        all.push_back("settings.ini");
        return all;
    }();
    return names;
}

// Fills kFileSize bytes 8 at a time from the generator; kFileSize is a multiple of 8, so every
// memcpy stays in range.
void write_noise(const std::string& path, std::mt19937_64& random) {
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&bytes[i], &value, 8);
    }
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file into a string; a file that cannot be opened reads as empty.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// argv[0] must be a path, since posix_spawn does no PATH search. The call waits for the child and
// returns true only for a normal exit with status 0.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Version 1 installed, version 2 published and served by nginx.
class Setup {
  public:
    // One Setup per process, built on first use and shared by both benchmarks, so the 400 MiB of
    // files, the key and the two publish runs are made once.
    static Setup& instance() {
        static Setup setup;
        return setup;
    }
    ~Setup() {
        // nginx is stopped before the folder it serves is removed.
        nginx_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The constructor returns early and stores its reason in why_ when a step fails, so nginx_
    // stays null.
    bool ready() const { return nginx_ != nullptr; }
    const std::string& why() const { return why_; }
    // The URL under which nginx serves root_/www/gengxin, where version 2 was published.
    std::string base() const { return nginx_->url("/gengxin/"); }
    const std::string& root() const { return root_; }
    const std::string& service() const { return service_; }
    const std::string& public_key() const { return public_key_; }

    // A fresh copy of version 1 at `folder`.
    void install_version_1(const std::string& folder) const {
        std::error_code ignored;
        // fs::copy with only the recursive option fails on files that already exist, so the
        // earlier copy is removed first.
        fs::remove_all(folder, ignored);
        fs::copy(installed_, folder, fs::copy_options::recursive);
    }
    // True when `folder` holds version 2 byte for byte (and, with `list`,
    // the served list as up.dat).
    bool holds_version_2(const std::string& folder, bool list) const {
        // Each of the 201 changed names must match version 2's source byte for byte.
        for (const std::string& name : changed_names()) {
            if (file_bytes(folder + "/" + name) != file_bytes(source_ + "/" + name))
                return false;
        }
        // up.dat is compared with the list taken from the served archive, so a run that left
        // version 1's list fails.
        return !list || file_bytes(folder + "/up.dat") == served_list_;
    }

  private:
    Setup() {
        // mkdtemp replaces XXXXXX in place and creates the folder; without it nothing else can
        // run, hence the abort.
        std::string pattern = (fs::temp_directory_path() / "updater-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        installed_ = root_ + "/installed";
        source_ = root_ + "/source";
        service_ = root_ + "/www/gengxin";
        fs::create_directories(installed_);
        fs::create_directories(source_);
        // The fixed seed gives the same bytes in every run. Installed and source files draw in
        // turn from one stream, so each version 2 file gets bytes different from its version 1
        // copy.
        std::mt19937_64 random(42);
        // Version 1 is dated 48 hours back and version 2 one hour back, so version 2 is the newer
        // by write time.
        const auto old_time = fs::file_time_type::clock::now() - 48h;
        const auto new_time = fs::file_time_type::clock::now() - 1h;
        for (int i = 0; i < kFiles; ++i) {
            write_noise(installed_ + "/" + name_of(i), random);
            fs::last_write_time(installed_ + "/" + name_of(i), old_time);
            write_noise(source_ + "/" + name_of(i), random);
            fs::last_write_time(source_ + "/" + name_of(i), new_time);
        }
        // A key made for this run only.
        const std::string key = root_ + "/key.pem";
        // openssl in /usr/bin writes an Ed25519 private key as PEM; its public half goes into both
        // settings.ini files as hex.
        if (!run({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", key})) {
            why_ = "openssl cannot make a key";
            return;
        }
        // Each version's settings give its version.
        public_key_ = read_public_key(key);
        // Writes each version's settings.ini with CRLF lines: the test host, the public key and
        // its version text (1.0.1 or 1.0.2). The file is dated like the rest of that version.
        for (const auto& [folder, version, time] :
             {std::tuple{installed_, "1.0.1", old_time}, std::tuple{source_, "1.0.2", new_time}}) {
            std::ofstream(folder + "/settings.ini", std::ios::binary)
                << "[settings]\r\nnetwork_test_host=localhost\r\nupdate_signing_public_key="
                << public_key_ << "\r\nversion_text=" << version << "\r\n";
            fs::last_write_time(folder + "/settings.ini", time);
        }
        // The installed list is version 1's; version 2 is served.
        const std::string v1 = root_ + "/v1";
        // The same key publishes both versions. Version 1 goes to v1 only so that its list can be
        // taken; version 2 goes to the served folder.
        if (!run({PUBLISH_UPDATE_PROGRAM, installed_, "1.0.1", key, v1}) ||
            !run({PUBLISH_UPDATE_PROGRAM, source_, "1.0.2", key, service_})) {
            why_ = "publish_update failed";
            return;
        }
        // The installed up.dat is version 1's list, the state the wizard starts from in every run.
        std::ofstream(installed_ + "/up.dat", std::ios::binary) << list_in(v1 + "/up.dat.zip");
        // Kept so that holds_version_2 can require this exact list as the installed up.dat after
        // an update.
        served_list_ = list_in(service_ + "/up.dat.zip");
        // Started last, so ready() is true only when every earlier step succeeded.
        nginx_ = test_support::NginxServer::start(root_ + "/www", why_);
    }

    static std::string list_in(const std::string& archive) {
        unzFile zip = unzOpen64(archive.c_str());
        unzLocateFile(zip, "up.dat", 1);
        unzOpenCurrentFile(zip);
        // One read into a 4 MiB buffer, which is then shrunk to the byte count unzReadCurrentFile
        // returns.
        std::string list(4u << 20, '\0');
        list.resize(static_cast<std::size_t>(
            unzReadCurrentFile(zip, list.data(), static_cast<unsigned>(list.size()))));
        unzCloseCurrentFile(zip);
        unzClose(zip);
        return list;
    }

    static std::string read_public_key(const std::string& pem) {
        // The raw key is the last 32 bytes of the DER public key.
        const std::string der = pem + ".pub";
        if (!run({"/usr/bin/openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER", "-out",
                  der})) {
            return {};
        }
        // 32 bytes become 64 lowercase hex digits, the form written to update_signing_public_key
        // and parsed back by signature_holds.
        const std::string bytes = file_bytes(der);
        std::string hex;
        char two[3];
        for (std::size_t i = bytes.size() - 32; i < bytes.size(); ++i) {
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
            hex += two;
        }
        return hex;
    }

    std::string root_;
    std::string installed_;
    std::string source_;
    std::string service_;
    std::string served_list_;
    std::string public_key_;
    std::string why_;
    std::unique_ptr<test_support::NginxServer> nginx_;
};

// --- ours ----------------------------------------------------------------------

struct WizardRun {
    // Set from what the window shows after the clicks.
    bool installed = false;
    // The largest time measured between two ticks of the 5 ms timer.
    double max_event_gap_ms = 0;
};

// Runs the wizard in the program folder `folder` against `base`; `clicks`
// runs inside its modal loop once the network test has ended, while the
// window's 5 ms timer watches the gaps between event rounds.
WizardRun run_wizard(const std::string& folder, const std::string& base,
                     const std::function<void(platform::ui::Window&)>& clicks) {
    namespace names = updater::wizard_names;
    // The folder is converted to GBK before it is set as the program folder; settings are then
    // reloaded so the wizard reads this copy's settings.ini.
    platform::set_program_folder_for_testing(platform::utf8_to_gbk_lossy(folder));
    platform::reload_settings();
    updater::UpdaterObjects objects;
    updater::WizardOptions options;
    options.end_program = [](int) {};
    updater::UpdateWizardWindow wizard(objects, options);
    WizardRun result;
    // Queued before wizard.run(base) starts the window. It runs on the window thread, waits for
    // the network test, then times the clicks and closes the window.
    platform::ui::post_to_window_thread([&] {
        platform::ui::Window* w = wizard.window();
        // Events keep being dispatched until the wizard reports a finished network test, so the
        // clicks land on a ready first step.
        platform::ui::run_events_until([&] { return wizard.network_tests_done() > 0; });
        auto last_tick = std::chrono::steady_clock::now();
        // Each tick records the time since the previous tick. The timer fires only while events
        // are dispatched, so a blocking step shows as a large gap: ticks at 0, 5 and 305 ms give a
        // maximum of 300.
        w->start_timer("gap", 5ms, [&](platform::ui::Window&) {
            const auto now = std::chrono::steady_clock::now();
            result.max_event_gap_ms =
                std::max(result.max_event_gap_ms,
                         std::chrono::duration<double, std::milli>(now - last_tick).count());
            last_tick = now;
        });
        // Reset after the timer is started so the first gap does not include the setup time.
        last_tick = std::chrono::steady_clock::now();
        clicks(*w);
        w->stop_timer("gap");
        // The update counts as installed when neither the error panel nor the next button is
        // visible after the clicks.
        result.installed = !w->picture_box(names::error_panel()).visible() &&
                           !w->picture_button(names::next_button()).visible();
        w->close();
    });
    wizard.run(base);
    // Cleared so that later code does not keep this copy as its program folder.
    platform::set_program_folder_for_testing("");
    return result;
}

// --- the peer ------------------------------------------------------------------

std::size_t append_to(char* data, std::size_t size, std::size_t count, void* out) {
    // libcurl write callback: appends the bytes to the std::string given as CURLOPT_WRITEDATA and
    // reports all of them as taken.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The archive at `address`, fetched in ranged requests of kBlock bytes one
// after another on the kept-alive connection.
bool fetch_ranged(CURL* curl, const std::string& address, std::string& archive) {
    // The buffer is reused; the bodies of the blocks pile up in it in order.
    archive.clear();
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &archive);
    // A 30,000-byte archive, for example: 0-20479 returns 20,480 bytes, then 20480-40959 returns
    // 9,520, fewer than kBlock, so the loop ends.
    for (long start = 0;; start += kBlock) {
        const std::string range = std::to_string(start) + "-" + std::to_string(start + kBlock - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        const std::size_t before = archive.size();
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 206) {
            return false;
        }
        // The first block that comes back short of kBlock is taken as the archive's last.
        if (static_cast<long>(archive.size() - before) < kBlock)
            return true;
    }
}

// Unzips the entry `name` of the archive file `archive` into `path`,
// returning the hex SHA-256 of its bytes (empty on failure).
std::string unzip_entry(const std::string& archive, const std::string& name,
                        const std::string& path) {
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr)
        return {};
    std::string hex;
    // The last argument, 1, makes the name match case-sensitively.
    if (unzLocateFile(zip, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        FILE* out = std::fopen(path.c_str(), "wb");
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        char buffer[1 << 16];
        int n = 0;
        // Each chunk of up to 64 KiB is written and hashed in one pass. The loop ends on 0 at the
        // end of the entry or on a negative error code.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
            EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
        }
        // whole also needs n == 0, since a negative last read means the entry broke.
        // unzCloseCurrentFile reports a CRC mismatch after a full read.
        const bool whole = std::fclose(out) == 0 && unzCloseCurrentFile(zip) == UNZ_OK && n == 0;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx, digest, &size);
        EVP_MD_CTX_free(ctx);
        char two[3];
        // Hex is produced only when whole is true, so a broken entry returns empty; SHA-256 gives
        // 64 hex digits.
        for (unsigned i = 0; whole && i < size; ++i) {
            std::snprintf(two, sizeof two, "%02x", digest[i]);
            hex += two;
        }
    }
    unzClose(zip);
    return hex;
}

bool signature_holds(const std::string& public_key_hex, const std::string& list,
                     const std::string& signature) {
    // The 64-digit hex key is turned back into 32 raw bytes, two digits at a time.
    unsigned char key[32];
    for (int i = 0; i < 32; ++i)
        key[i] =
            static_cast<unsigned char>(std::stoi(public_key_hex.substr(2 * i, 2), nullptr, 16));
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, sizeof key);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 is checked in one call over the whole list with no digest named, the one-shot form
    // EVP_DigestVerify uses for this algorithm.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(list.data()),
                         list.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

// The list's "文件校验" of each section.
std::map<std::string, std::string> digests_in(const std::string& list) {
    // The key is converted to GBK to match the list's text. Each value is kept under the name of
    // the last [section] line before it.
    const std::string key = platform::utf8_to_gbk_lossy("文件校验=");
    std::map<std::string, std::string> digests;
    std::string section;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        // Lines end in CRLF; the \r is dropped before the section test.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // size > 2 leaves out "[]", so a section name has at least one character.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (line.starts_with(key))
            digests[section] = line.substr(key.size());
    }
    return digests;
}

// The peer's pass into the program folder `folder`; `staging` receives the
// archives and unpacked files.
bool peer_pass(CURL* curl, const Setup& setup, const std::string& folder,
               const std::string& staging) {
    // Staging is emptied each pass, so no archive or file from an earlier run is reused.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::create_directories(staging);
    std::string archive;
    if (!fetch_ranged(curl, setup.base() + "up.dat.zip", archive))
        return false;
    std::ofstream(staging + "/up.dat.zip", std::ios::binary) << archive;
    if (unzip_entry(staging + "/up.dat.zip", "up.dat", staging + "/up.dat").empty() ||
        unzip_entry(staging + "/up.dat.zip", "up.dat.sig", staging + "/up.dat.sig").empty()) {
        return false;
    }
    const std::string list = file_bytes(staging + "/up.dat");
    // The list's digests are used only after the signature over its exact bytes holds.
    if (!signature_holds(setup.public_key(), list, file_bytes(staging + "/up.dat.sig")))
        return false;
    const auto digests = digests_in(list);
    // All 201 archives are fetched and checked before any file moves, so a failure in this loop
    // leaves the version 1 copy unchanged.
    for (const std::string& name : changed_names()) {
        if (!fetch_ranged(curl, setup.base() + name + ".zip", archive))
            return false;
        const std::string zip = staging + "/" + name + ".zip";
        std::ofstream(zip, std::ios::binary) << archive;
        const auto wanted = digests.find(name);
        // A name with no digest in the list fails the pass, as does a digest that differs from the
        // unpacked file's.
        if (wanted == digests.end() ||
            unzip_entry(zip, name, staging + "/" + name) != wanted->second)
            return false;
    }
    // Staging and the folder both lie under the setup root, where rename moves each file into
    // place. up.dat follows last, after every file.
    for (const std::string& name : changed_names()) {
        if (std::rename((staging + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0)
            return false;
    }
    return std::rename((staging + "/up.dat").c_str(), (folder + "/up.dat").c_str()) == 0;
}

// Sorts a copy. Nine values give the 5th; an even count gives the mean of the middle two; empty
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_InstallAgainstPeer(benchmark::State& state) {
    namespace names = updater::wizard_names;
    Setup& setup = Setup::instance();
    if (!setup.ready()) {
        state.SkipWithError(setup.why().c_str());
        return;
    }
    // The number of rounds, 9 as registered; each round runs both sides once.
    const int rounds = static_cast<int>(state.range(0));
    const std::string ours_folder = setup.root() + "/program";
    const std::string peer_folder = setup.root() + "/peer-program";
    // One easy handle serves every peer pass, so its connection can be kept across rounds. The
    // proxy is turned off and the string writer is set once.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to);
    std::vector<double> ours;
    std::vector<double> peer;
    double max_gap_ms = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                // The order alternates: round 0 runs ours then the peer, round 1 the peer then
                // ours, and so on, so neither side always goes first.
                const bool ours_now = (round + turn) % 2 == 0;
                const std::string& folder = ours_now ? ours_folder : peer_folder;
                // Each run starts from a fresh copy of version 1, made before its timed span
                // begins.
                setup.install_version_1(folder);
                bool done = false;
                double elapsed = 0;
                if (ours_now) {
                    std::chrono::steady_clock::time_point start;
                    // Only the two clicks are timed, so window setup and the network test stay
                    // outside elapsed.
                    const WizardRun run = run_wizard(folder, setup.base(), [&](auto& w) {
                        start = std::chrono::steady_clock::now();
                        platform::ui::simulate_click(w.picture_button(names::next_button()));
                        platform::ui::simulate_click(w.picture_button(names::next_button()));
                        elapsed = milliseconds_since(start);
                    });
                    done = run.installed;
                    max_gap_ms = std::max(max_gap_ms, run.max_event_gap_ms);
                } else {
                    const auto start = std::chrono::steady_clock::now();
                    done = peer_pass(curl, setup, folder, setup.root() + "/peer-staging");
                    elapsed = milliseconds_since(start);
                }
                // The byte check runs after elapsed is taken. A failure of either side ends the
                // benchmark, freeing the handle first.
                if (!done || !setup.holds_version_2(folder, true)) {
                    state.SkipWithError(ours_now ? "ours did not install version 2"
                                                 : "the peer did not install version 2");
                    curl_easy_cleanup(curl);
                    return;
                }
                (ours_now ? ours : peer).push_back(elapsed);
            }
        }
    }
    curl_easy_cleanup(curl);
    state.counters["ours_median_ms"] = median(ours);
    state.counters["peer_median_ms"] = median(peer);
    // Above 1 when ours took longer than the peer at the median.
    state.counters["ours_over_peer"] = median(ours) / median(peer);
    state.counters["max_event_gap_ms"] = max_gap_ms;
}
// Nine rounds, 18 timed runs, all inside one benchmark iteration.
BENCHMARK(BM_InstallAgainstPeer)
    ->Arg(9)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const bench_support::Description kInstallDescription(
    "BM_InstallAgainstPeer",
    "rounds in alternating order, each side on a fresh copy of version 1 (200 files of 1 MiB and "
    "the settings that give its version), "
    "version 2 served by nginx on loopback; after each run the installed bytes are checked.\n"
    "ours: the wizard's two steps as a user clicks them (list fetched, signature checked, every "
    "file downloaded in 20 KiB ranged requests, unpacked, its size and SHA-256 checked, all "
    "installed or none);\n"
    "peer: a plain libcurl loop on one kept-alive connection making the same ranged requests, the "
    "list unzipped and its Ed25519 signature checked, each archive unzipped with the file's "
    "SHA-256 compared with the list's, then renamed into place");
const bench_support::Description kEventGapDescription(
    "BM_EventGapWhileABlockIsAwaited",
    "ours alone: the wizard's pass while the service holds back each of the first five blocks of "
    "one archive for 300 ms; max_event_gap_ms is the longest time the window went without "
    "dispatching its events");

// One changed file, its blocks held back by the service for 300 ms each.
void BM_EventGapWhileABlockIsAwaited(benchmark::State& state) {
    namespace names = updater::wizard_names;
    Setup& setup = Setup::instance();
    if (!setup.ready()) {
        state.SkipWithError(setup.why().c_str());
        return;
    }
    const std::string folder = setup.root() + "/slow-program";
    test_support::FixtureServer server;
    const std::string slow = name_of(0) + ".zip";
    // Every file of the served folder is read once, and each reply shares its bytes through the
    // shared_ptr.
    std::map<std::string, std::shared_ptr<const std::string>> archives;
    for (const auto& entry : fs::directory_iterator(setup.service()))
        archives[entry.path().filename().string()] =
            std::make_shared<const std::string>(file_bytes(entry.path().string()));
    // Answers every request from those bytes, honouring the requested range, whatever the folder
    // part of its path.
    server.set_fallback([&](const test_support::RecordedRequest& request) {
        const std::string name = request.path.substr(request.path.rfind('/') + 1);
        test_support::Reply reply = test_support::Reply::ok({}).ranges();
        reply.shared_body = archives.at(name);
        // Without a Range header the start is taken as 0.
        const std::string range = request.header("Range").value_or("bytes=0-0");
        // substr(6) skips "bytes=". "bytes=40960-61439" gives 40960, the third block, which is
        // below 5 × 20480 = 102,400 and so is held back.
        const long start = std::stol(range.substr(6));
        // Only file0.bin.zip blocks starting below 102,400, its first five, wait 300 ms; every
        // other answer goes out at once.
        return name == slow && start < 5 * kBlock ? reply.delay(300ms) : reply;
    });
    double max_gap_ms = 0;
    for (auto _ : state) {
        // Copying version 1 is kept out of the measured time.
        state.PauseTiming();
        setup.install_version_1(folder);
        state.ResumeTiming();
        const WizardRun run = run_wizard(folder, server.url("/gengxin/"), [&](auto& w) {
            platform::ui::simulate_click(w.picture_button(names::next_button()));
            platform::ui::simulate_click(w.picture_button(names::next_button()));
        });
        if (!run.installed) {
            state.SkipWithError("the wizard did not install the update");
            return;
        }
        max_gap_ms = std::max(max_gap_ms, run.max_event_gap_ms);
    }
    state.counters["max_event_gap_ms"] = max_gap_ms;
}
BENCHMARK(BM_EventGapWhileABlockIsAwaited)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
