// The updater's pass against its peer, in the same run (needs a display:
// run under tools/desktop_session.sh):
// - wizard: the two steps of the wizard window (list fetched, checked and
//   compared; 200 changed files of 1 MiB downloaded in 20 KiB ranged blocks,
//   unpacked, checked and installed) from nginx on loopback. The counter
//   max_event_gap_ms is the longest time the window thread went without
//   dispatching its events (its timer of 5 ms ticks whenever it does).
// - curl_unzip: a plain libcurl easy-handle loop on one kept-alive connection
//   fetching the same 200 archives whole, each unzipped with minizip.
// - curl_ranged_unzip: that loop fetching each archive in the wizard's
//   ranged requests of 20,480 bytes.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <minizip/unzip.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_thread.h"
#include "tests/support/nginx_server.h"
#include "updater/update_wizard_window.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 1u << 20;

void write_noise(const std::string& path, std::mt19937_64& random) {
    std::string bytes(kFileSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(&bytes[i], &value, 8);
    }
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
    static Setup& instance() {
        static Setup setup;
        return setup;
    }
    ~Setup() {
        nginx_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    bool ready() const { return nginx_ != nullptr; }
    const std::string& why() const { return why_; }
    std::string base() const { return nginx_->url("/gengxin/"); }
    const std::string& program() const { return program_; }
    const std::string& service() const { return service_; }

    // Puts version 1 back into the program folder.
    void reset_program() {
        std::error_code ignored;
        fs::remove_all(program_, ignored);
        fs::copy(installed_, program_, fs::copy_options::recursive);
    }

  private:
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "updater-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        installed_ = root_ + "/installed";
        program_ = root_ + "/program";
        const std::string source = root_ + "/source";
        service_ = root_ + "/www/gengxin";
        fs::create_directories(installed_);
        fs::create_directories(source);
        std::mt19937_64 random(42);
        const auto old_time = fs::file_time_type::clock::now() - 48h;
        const auto new_time = fs::file_time_type::clock::now() - 1h;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            write_noise(installed_ + "/" + name, random);
            fs::last_write_time(installed_ + "/" + name, old_time);
            write_noise(source + "/" + name, random);
            fs::last_write_time(source + "/" + name, new_time);
        }
        // A key made for this run only.
        const std::string key = root_ + "/key.pem";
        std::string output;
        if (!run({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", key})) {
            why_ = "openssl cannot make a key";
            return;
        }
        // The installed list is version 1's; version 2 is served.
        const std::string v1 = root_ + "/v1";
        if (!run({PUBLISH_UPDATE_PROGRAM, installed_, "1.0.1", key, v1}) ||
            !run({PUBLISH_UPDATE_PROGRAM, source, "1.0.2", key, service_})) {
            why_ = "publish_update failed";
            return;
        }
        unzFile zip = unzOpen64((v1 + "/up.dat.zip").c_str());
        unzLocateFile(zip, "up.dat", 1);
        unzOpenCurrentFile(zip);
        std::string list(1u << 20, '\0');
        list.resize(static_cast<std::size_t>(
            unzReadCurrentFile(zip, list.data(), static_cast<unsigned>(list.size()))));
        unzCloseCurrentFile(zip);
        unzClose(zip);
        std::ofstream(installed_ + "/up.dat", std::ios::binary) << list;
        public_key_ = read_public_key(key);
        std::ofstream(installed_ + "/settings.ini", std::ios::binary)
            << "[settings]\r\nnetwork_test_host=localhost\r\nupdate_signing_public_key="
            << public_key_ << "\r\n";
        nginx_ = test_support::NginxServer::start(root_ + "/www", why_);
    }

    static std::string read_public_key(const std::string& pem) {
        // The raw key is the last 32 bytes of the DER public key.
        const std::string der = pem + ".pub";
        if (!run({"/usr/bin/openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER", "-out",
                  der})) {
            return {};
        }
        std::ifstream in(der, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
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
    std::string program_;
    std::string service_;
    std::string public_key_;
    std::string why_;
    std::unique_ptr<test_support::NginxServer> nginx_;
};

void BM_WizardInstall(benchmark::State& state) {
    Setup& setup = Setup::instance();
    if (!setup.ready()) {
        state.SkipWithError(setup.why().c_str());
        return;
    }
    namespace names = updater::wizard_names;
    double max_gap_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.reset_program();
        platform::set_program_folder_for_testing(platform::utf8_to_gbk_lossy(setup.program()));
        platform::reload_settings();
        updater::UpdaterObjects objects;
        updater::WizardOptions options;
        options.end_program = [](int) {};
        updater::UpdateWizardWindow wizard(objects, options);
        bool installed = false;
        auto last_tick = std::chrono::steady_clock::now();
        double gap_ms = 0;
        platform::ui::post_to_window_thread([&] {
            platform::ui::Window* w = wizard.window();
            platform::ui::run_events_until([&] { return wizard.network_tests_done() > 0; });
            w->start_timer("gap", 5ms, [&](platform::ui::Window&) {
                const auto now = std::chrono::steady_clock::now();
                gap_ms = std::max(
                    gap_ms, std::chrono::duration<double, std::milli>(now - last_tick).count());
                last_tick = now;
            });
            state.ResumeTiming();
            last_tick = std::chrono::steady_clock::now();
            platform::ui::simulate_click(w->picture_button(names::next_button()));
            platform::ui::simulate_click(w->picture_button(names::next_button()));
            state.PauseTiming();
            w->stop_timer("gap");
            installed = !w->picture_box(names::error_panel()).visible() &&
                        !w->picture_button(names::next_button()).visible();
            w->close();
        });
        wizard.run(setup.base());
        if (!installed) {
            state.SkipWithError("the wizard did not install the update");
            break;
        }
        max_gap_ms = std::max(max_gap_ms, gap_ms);
        state.ResumeTiming();
    }
    state.counters["max_event_gap_ms"] = max_gap_ms;
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

bool unzip_into(const std::string& archive, const std::string& folder) {
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr)
        return false;
    bool ok = unzGoToFirstFile(zip) == UNZ_OK;
    while (ok) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        unzOpenCurrentFile(zip);
        FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
        char buffer[1 << 16];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
        std::fclose(out);
        ok = unzCloseCurrentFile(zip) == UNZ_OK && n == 0;
        if (unzGoToNextFile(zip) != UNZ_OK)
            break;
    }
    unzClose(zip);
    return ok;
}

// Fetches one archive into `file`: whole in one request when `block` is 0,
// else in ranged requests of `block` bytes one after another on the
// kept-alive connection, as the wizard asks for it.
bool fetch_archive(CURL* curl, const std::string& address, FILE* file, long block) {
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    if (block == 0)
        return curl_easy_perform(curl) == CURLE_OK;
    bool ok = true;
    for (long start = 0;; start += block) {
        const std::string range = std::to_string(start) + "-" + std::to_string(start + block - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        long status = 0;
        curl_off_t length = 0;
        ok = curl_easy_perform(curl) == CURLE_OK &&
             curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
             status == 206 &&
             curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &length) == CURLE_OK;
        if (!ok || length < block)
            break;
    }
    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
    return ok;
}

// The peer: a plain libcurl loop fetching every archive, each unpacked as it
// arrives.
void curl_loop_unzip(benchmark::State& state, long block) {
    Setup& setup = Setup::instance();
    if (!setup.ready()) {
        state.SkipWithError(setup.why().c_str());
        return;
    }
    const std::string out = setup.program() + "-curl-" + std::to_string(block);
    fs::create_directories(out);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            const std::string archive = out + "/" + name + ".zip";
            FILE* file = std::fopen(archive.c_str(), "wb");
            const bool ok = fetch_archive(curl, setup.base() + name + ".zip", file, block);
            std::fclose(file);
            if (!ok || !unzip_into(archive, out)) {
                state.SkipWithError("the curl loop failed");
                break;
            }
        }
    }
    curl_easy_cleanup(curl);
    fs::remove_all(out);
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kFileSize));
}

// Each archive whole, in one request.
void BM_CurlLoopUnzip(benchmark::State& state) {
    curl_loop_unzip(state, 0);
}

// Each archive in the wizard's ranged requests of 20,480 bytes: what the
// request count alone costs a plain client.
void BM_CurlRangedLoopUnzip(benchmark::State& state) {
    curl_loop_unzip(state, 20 * 1024);
}

BENCHMARK(BM_WizardInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlLoopUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlRangedLoopUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
