// Benchmarks of the updater's engine, each beside its peer in the same run:
// - a 50 MiB download in 20 KiB ranged blocks from a real nginx on loopback,
//   against a plain libcurl easy-handle loop making the same ranged GETs on
//   one kept-alive connection and appending each block to the file;
// - the peak memory of a 200 MiB download above the process's baseline;
// - the installed-file scan of a folder of 20,000 files, against a
//   std::filesystem::recursive_directory_iterator walk that stats each file.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "tests/support/nginx_server.h"
#include "updater/resumable_downloader.h"
#include "updater/update_list.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBlock = 20 * 1024;

std::string make_temp_folder(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string(what) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// A folder served by nginx with files of the given sizes, made once a run.
class Peer {
  public:
    static Peer& instance() {
        static Peer peer;
        return peer;
    }
    ~Peer() {
        nginx_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    bool ready() const { return nginx_ != nullptr; }
    const std::string& why() const { return why_; }
    std::string url(const std::string& name) const { return nginx_->url("/" + name); }
    std::string local(const std::string& name) const { return root_ + "/local-" + name; }

    // Writes www/<name> of `size` bytes in 1 MiB pieces (never whole in memory).
    void make_file(const std::string& name, std::int64_t size) {
        const std::string path = root_ + "/www/" + name;
        if (fs::exists(path))
            return;
        std::ofstream out(path, std::ios::binary);
        std::string piece(1 << 20, '\0');
        for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(piece.size())) {
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>((at + static_cast<std::int64_t>(i)) * 7 & 0xFF);
            out.write(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                        static_cast<std::int64_t>(piece.size()), size - at)));
        }
    }

  private:
    Peer() : root_(make_temp_folder("pictrawl-updater-bench")) {
        fs::create_directories(root_ + "/www");
        nginx_ = test_support::NginxServer::start(root_ + "/www", why_);
    }
    std::string root_;
    std::string why_;
    std::unique_ptr<test_support::NginxServer> nginx_;
};

bool download_with_ours(const std::string& url, const std::string& local) {
    updater::ResumableDownloader downloader;
    if (!downloader.initialise(nullptr, nullptr) || !downloader.set_local_file(local))
        return false;
    downloader.set_address(url, "");
    downloader.set_block_size(20);
    return downloader.download_file();
}

// The peer: the ranged GETs made the way a libcurl user makes them, one easy
// handle (one kept-alive connection), each block appended to the file.
bool download_with_curl_loop(const std::string& url, const std::string& local, std::int64_t total) {
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t size, size_t count, void* user) -> size_t {
            const int out = *static_cast<int*>(user);
            return ::write(out, data, size * count) == static_cast<ssize_t>(size * count)
                       ? size * count
                       : 0;
        });
    bool ok = true;
    for (std::int64_t start = 0; ok && start < total; start += kBlock) {
        const std::string range = std::to_string(start) + "-" + std::to_string(start + kBlock - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        long status = 0;
        ok = curl_easy_perform(curl) == CURLE_OK &&
             curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 206;
    }
    curl_easy_cleanup(curl);
    ::close(fd);
    return ok;
}

constexpr std::int64_t k50MiB = 50LL << 20;

void BM_Download50MiB_Ours(benchmark::State& state) {
    Peer& peer = Peer::instance();
    if (!peer.ready()) {
        state.SkipWithError(("nginx cannot be started: " + peer.why()).c_str());
        return;
    }
    peer.make_file("50m.zip", k50MiB);
    const std::string local = peer.local("ours.zip");
    for (auto _ : state) {
        fs::remove(local);
        if (!download_with_ours(peer.url("50m.zip"), local))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * k50MiB);
}
BENCHMARK(BM_Download50MiB_Ours)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Download50MiB_CurlLoop(benchmark::State& state) {
    Peer& peer = Peer::instance();
    if (!peer.ready()) {
        state.SkipWithError(("nginx cannot be started: " + peer.why()).c_str());
        return;
    }
    peer.make_file("50m.zip", k50MiB);
    const std::string local = peer.local("curl.zip");
    for (auto _ : state) {
        fs::remove(local);
        if (!download_with_curl_loop(peer.url("50m.zip"), local, k50MiB))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * k50MiB);
}
BENCHMARK(BM_Download50MiB_CurlLoop)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory figures of this process, in KiB ("VmHWM", "VmRSS").
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix))
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

void BM_Download200MiB_PeakMemory(benchmark::State& state) {
    Peer& peer = Peer::instance();
    if (!peer.ready()) {
        state.SkipWithError(("nginx cannot be started: " + peer.why()).c_str());
        return;
    }
    constexpr std::int64_t k200MiB = 200LL << 20;
    peer.make_file("200m.zip", k200MiB);
    const std::string local = peer.local("200m.zip");
    long over = 0;
    for (auto _ : state) {
        fs::remove(local);
        // Resets the peak to the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long baseline = status_kib("VmRSS");
        if (!download_with_ours(peer.url("200m.zip"), local))
            state.SkipWithError("download failed");
        over = std::max(over, status_kib("VmHWM") - baseline);
    }
    state.counters["peak_over_baseline_MiB"] = static_cast<double>(over) / 1024.0;
    fs::remove(local);
}
BENCHMARK(BM_Download200MiB_PeakMemory)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A program folder of 200 folders of 100 files, made once a run.
class ScanTree {
  public:
    static ScanTree& instance() {
        static ScanTree tree;
        return tree;
    }
    ~ScanTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

  private:
    ScanTree() : root_(make_temp_folder("pictrawl-scan-bench")) {
        for (int folder = 0; folder < 200; ++folder) {
            const std::string dir = root_ + "/module" + std::to_string(folder) + "/lib";
            fs::create_directories(dir);
            for (int file = 0; file < 100; ++file) {
                std::ofstream(dir + "/part" + std::to_string(folder) + "_" + std::to_string(file) +
                              ".dll")
                    << "x";
            }
        }
    }
    std::string root_;
};

void BM_Scan20000Files_Ours(benchmark::State& state) {
    const ScanTree& tree = ScanTree::instance();
    platform::set_program_folder_for_testing(tree.root());
    for (auto _ : state) {
        updater::ensure_installed_list();
        state.PauseTiming();
        if (!fs::exists(tree.root() + "/up.dat"))
            state.SkipWithError("no list written");
        fs::remove(tree.root() + "/up.dat");
        state.ResumeTiming();
    }
    platform::set_program_folder_for_testing("");
}
BENCHMARK(BM_Scan20000Files_Ours)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scan20000Files_DirectoryIterator(benchmark::State& state) {
    const ScanTree& tree = ScanTree::instance();
    for (auto _ : state) {
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ++files;
        }
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_Scan20000Files_DirectoryIterator)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
