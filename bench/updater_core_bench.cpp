// Benchmarks of the updater's engine, each side beside its peer in
// interleaved rounds of one run, every output checked after each round (see
// the descriptions printed at start):
// - a 50 MiB download in 20 KiB ranged blocks from a real nginx on loopback,
//   against a plain libcurl easy-handle loop making the same ranged GETs on
//   one kept-alive connection and appending each block to the file;
// - the peak memory of a 200 MiB download, each side in a process of its own
//   that did nothing before it, beside such a process that downloads nothing;
// - the installed-file scan of a folder of 20,000 files, against a
//   std::filesystem walk that stats each file and writes the same list.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/description.h"
#include "bench/support/file_checks.h"
#include "bench/support/interleaved_rounds.h"
#include "bench/support/programs.h"
#include "bench/updater_download_sides.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/nginx_server.h"
#include "updater/update_list.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using bench_support::InterleavedRounds;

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
    std::string served(const std::string& name) const { return root_ + "/www/" + name; }
    std::string local(const std::string& name) const { return root_ + "/local-" + name; }

    // Writes www/<name> of `size` bytes in 1 MiB pieces (never whole in memory).
    void make_file(const std::string& name, std::int64_t size) {
        const std::string path = served(name);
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

// The nginx peer with www/<name> of `size` bytes; nullptr, with the benchmark
// ended by an error, when nginx cannot be started.
Peer* peer_with_file(benchmark::State& state, const std::string& name, std::int64_t size) {
    Peer& peer = Peer::instance();
    if (!peer.ready()) {
        state.SkipWithError(("nginx cannot be started: " + peer.why()).c_str());
        return nullptr;
    }
    peer.make_file(name, size);
    return &peer;
}

// A side downloading `name` to its own local file: the file is removed
// before each run and compared with the served one after it.
InterleavedRounds::Side download_side(const Peer& peer, std::string side, const std::string& name,
                                      InterleavedRounds::Step work) {
    const std::string local = peer.local(side + ".zip");
    return {side,
            [local] {
                fs::remove(local);
                return std::string();
            },
            std::move(work),
            [local, served = peer.served(name)] {
                return bench_support::check_same_file(local, served);
            }};
}

constexpr std::int64_t k50MiB = 50LL << 20;

void BM_Download50MiB(benchmark::State& state) {
    Peer* peer = peer_with_file(state, "50m.zip", k50MiB);
    if (peer == nullptr)
        return;
    const std::string url = peer->url("50m.zip");
    InterleavedRounds rounds;
    const std::string ours_local = peer->local("ours.zip");
    rounds.add(download_side(*peer, "ours", "50m.zip", [url, ours_local] {
        return updater_bench::download_with_ours(url, ours_local) ? std::string()
                                                                  : "download failed";
    }));
    const std::string curl_local = peer->local("curl_loop.zip");
    rounds.add(download_side(*peer, "curl_loop", "50m.zip", [url, curl_local] {
        return updater_bench::download_with_curl_loop(url, curl_local, k50MiB) ? std::string()
                                                                               : "download failed";
    }));
    for (auto _ : state) {
        if (!rounds.run(state, 5))
            return;
    }
    for (const std::string side : {"ours", "curl_loop"})
        state.counters[side + "_MiBps_median"] = 50.0 / rounds.median_seconds(side);
    rounds.report_ratios(state, {"ours"}, {"curl_loop"});
    state.SetLabel("50 MiB in 2,560 ranged GETs of 20 KiB each side, file compared");
}
BENCHMARK(BM_Download50MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
const bench_support::Description kDownloadDescription(
    "BM_Download50MiB",
    "5 interleaved rounds fetching the same 50 MiB file from nginx on loopback into a fresh "
    "local file, which is compared byte for byte with the served one after each run.\n"
    "ours: updater::ResumableDownloader, block size 20 KiB (2,560 ranged GETs, each answer "
    "checked and appended);\n"
    "curl_loop: one libcurl easy handle (one kept-alive connection) making the same 2,560 "
    "ranged GETs, each 206 body appended with write().\n"
    "ours_per_curl_loop_median: our median time over the peer's");

// One side of the peak-memory benchmark: the probe program started afresh
// for every run. Its VmHWM is read by the probe itself at its end: the
// rusage of a child started with posix_spawn would also hold the peak of the
// parent's memory it ran in before exec.
class ProbeSide {
  public:
    explicit ProbeSide(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    std::string run() {
        std::string output;
        const int status = bench_support::run_program(arguments_, &output);
        const std::size_t at = output.find("VmHWM ");
        long kib = -1;
        if (at != std::string::npos)
            std::istringstream(output.substr(at + 6)) >> kib;
        if (status != 0 || kib <= 0)
            return "probe exit status " + std::to_string(status) + ", output \"" + output + "\"";
        peaks_kib_.push_back(kib);
        return {};
    }
    double max_mib() const {
        return static_cast<double>(*std::max_element(peaks_kib_.begin(), peaks_kib_.end())) /
               1024.0;
    }

  private:
    std::vector<std::string> arguments_;
    std::vector<long> peaks_kib_;
};

void BM_Download200MiB_PeakMemory(benchmark::State& state) {
    constexpr std::int64_t k200MiB = 200LL << 20;
    Peer* peer = peer_with_file(state, "200m.zip", k200MiB);
    if (peer == nullptr)
        return;
    const std::string url = peer->url("200m.zip");
    ProbeSide ours({UPDATER_DOWNLOAD_PROBE, "ours", url, peer->local("ours.zip")});
    ProbeSide curl_loop({UPDATER_DOWNLOAD_PROBE, "curl_loop", url, peer->local("curl_loop.zip"),
                         std::to_string(k200MiB)});
    ProbeSide idle({UPDATER_DOWNLOAD_PROBE, "idle"});
    InterleavedRounds rounds;
    rounds.add(download_side(*peer, "ours", "200m.zip", [&ours] { return ours.run(); }));
    rounds.add(
        download_side(*peer, "curl_loop", "200m.zip", [&curl_loop] { return curl_loop.run(); }));
    rounds.add({"idle", {}, [&idle] { return idle.run(); }, {}});
    for (auto _ : state) {
        if (!rounds.run(state, 3))
            return;
    }
    state.counters["ours_peak_MiB"] = ours.max_mib();
    state.counters["curl_loop_peak_MiB"] = curl_loop.max_mib();
    state.counters["idle_peak_MiB"] = idle.max_mib();
    state.counters["ours_over_idle_MiB"] = ours.max_mib() - idle.max_mib();
    state.counters["curl_loop_over_idle_MiB"] = curl_loop.max_mib() - idle.max_mib();
    state.SetLabel("fresh process per run; peak resident size (VmHWM), highest of 3");
    fs::remove(peer->local("ours.zip"));
    fs::remove(peer->local("curl_loop.zip"));
}
BENCHMARK(BM_Download200MiB_PeakMemory)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
const bench_support::Description kPeakDescription(
    "BM_Download200MiB_PeakMemory",
    "3 interleaved rounds; each run is a fresh process of the probe program "
    "(updater_download_probe, which did nothing before) that downloads the same 200 MiB file "
    "from nginx on loopback and prints its own peak resident size (VmHWM); the file is "
    "compared with the served one after each run.\n"
    "ours: ResumableDownloader, 20 KiB blocks; curl_loop: the libcurl easy-handle loop of the "
    "same ranged GETs; idle: the same program downloading nothing (the floor).\n"
    "*_peak_MiB: the highest VmHWM of the side's 3 runs; *_over_idle_MiB: that less idle's");

// A program folder of 200 folders of 100 files, made once a run, with the
// list both sides must write: one section per file, sorted.
class ScanTree {
  public:
    static ScanTree& instance() {
        static ScanTree tree;
        return tree;
    }
    ~ScanTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::remove_all(peer_folder_, ignored);
    }
    const std::string& root() const { return root_; }
    // Where the peer writes its list: outside the tree it walks.
    std::string peer_list() const { return peer_folder_ + "/list.dat"; }
    const std::vector<std::string>& expected_sections() const { return expected_; }

  private:
    ScanTree()
        : root_(make_temp_folder("pictrawl-scan-bench")),
          peer_folder_(make_temp_folder("pictrawl-scan-peer")) {
        for (int folder = 0; folder < 200; ++folder) {
            const std::string relative = "\\module" + std::to_string(folder) + "\\lib\\";
            const std::string dir = platform::native_path(root_ + relative);
            fs::create_directories(dir);
            for (int file = 0; file < 100; ++file) {
                const std::string name =
                    "part" + std::to_string(folder) + "_" + std::to_string(file) + ".dll";
                std::ofstream(dir + "/" + name) << "x";
                struct stat st {};
                ::stat((dir + "/" + name).c_str(), &st);
                expected_.push_back(
                    "[" + name + "]\r\n" + "文件名="_gbk + name + "\r\n" + "文件路径="_gbk +
                    relative + name + "\r\n" + "文件日期="_gbk +
                    platform::date_text(platform::local_date_time_from_unix(st.st_mtime)) + "\r\n");
            }
        }
        std::sort(expected_.begin(), expected_.end());
    }
    std::string root_;
    std::string peer_folder_;
    std::vector<std::string> expected_;
};

// "" when the list file at `path` holds exactly the tree's file sections (in
// any order) and, besides them, nothing but the version section "[版本]".
std::string check_list(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return path + ": missing";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string version_section = "["_gbk + "版本"_gbk + "]";
    std::vector<std::string> sections;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find("\r\n[", at);
        next = next == std::string::npos ? text.size() : next + 2;
        const std::string_view section = std::string_view(text).substr(at, next - at);
        if (!section.starts_with(version_section))
            sections.emplace_back(section);
        at = next;
    }
    std::sort(sections.begin(), sections.end());
    const auto& expected = ScanTree::instance().expected_sections();
    if (sections.size() != expected.size()) {
        return path + ": " + std::to_string(sections.size()) + " file sections, " +
               std::to_string(expected.size()) + " files in the tree";
    }
    const auto [got, want] = std::mismatch(sections.begin(), sections.end(), expected.begin());
    return got == sections.end()
               ? std::string()
               : path + ": section " + got->substr(0, got->find('\r')) + " differs from the tree";
}

// The date of a file's last write as the list gives it ("2013年10月21日14时5分3秒",
// cut after the last part of the time that is not zero), from the C library's
// local time.
std::string list_date(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const int parts[] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
    static const std::string units[] = {"年"_gbk, "月"_gbk, "日"_gbk, "时"_gbk, "分"_gbk, "秒"_gbk};
    int last = 2;
    for (int i = 3; i < 6; ++i) {
        if (parts[i] != 0)
            last = i;
    }
    std::string text;
    for (int i = 0; i <= last; ++i)
        text += std::to_string(parts[i]) + units[i];
    return text;
}

// The peer: a std::filesystem walk that stats each file and writes the same
// list in one go (names taken as they are: all ASCII here).
void write_list_by_walk(const std::string& root, const std::string& list_path) {
    std::string list;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string name = entry.path().filename().string();
        std::string relative = "/" + entry.path().lexically_relative(root).string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        list += "[" + name + "]\r\n" + "文件名="_gbk + name + "\r\n" + "文件路径="_gbk + relative +
                "\r\n" + "文件日期="_gbk + list_date(st.st_mtime) + "\r\n";
    }
    list += "["_gbk + "版本"_gbk + "]\r\n" + "版本号=未知\r\n"_gbk;
    std::ofstream(list_path, std::ios::binary)
        .write(list.data(), static_cast<std::streamsize>(list.size()));
}

void BM_Scan20000Files(benchmark::State& state) {
    const ScanTree& tree = ScanTree::instance();
    const std::string ours_list = tree.root() + "/up.dat";
    auto remove_lists = [&] {
        fs::remove(ours_list);
        fs::remove(tree.peer_list());
        return std::string();
    };
    platform::set_program_folder_for_testing(tree.root());
    InterleavedRounds rounds;
    rounds.add({"ours", remove_lists,
                [] {
                    updater::ensure_installed_list();
                    return std::string();
                },
                [&] { return check_list(ours_list); }});
    rounds.add({"directory_walk", remove_lists,
                [&] {
                    write_list_by_walk(tree.root(), tree.peer_list());
                    return std::string();
                },
                [&] { return check_list(tree.peer_list()); }});
    for (auto _ : state) {
        if (!rounds.run(state, 10))
            break;
    }
    remove_lists();
    platform::set_program_folder_for_testing("");
    rounds.report_ratios(state, {"ours"}, {"directory_walk"});
    state.SetLabel("20,000 files listed each side, list compared");
}
BENCHMARK(BM_Scan20000Files)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
const bench_support::Description kScanDescription(
    "BM_Scan20000Files",
    "10 interleaved rounds over the same program folder of 200 folders of 100 files; after each "
    "run the list written is compared section by section with the tree (name, path, date of "
    "each of the 20,000 files).\n"
    "ours: updater::ensure_installed_list (walk, then up.dat written once);\n"
    "directory_walk: std::filesystem::recursive_directory_iterator, stat of each entry, the "
    "same sections built with the C library's local time, written once.\n"
    "ours_per_directory_walk_median: our median time over the peer's");

}  // namespace

BENCHMARK_MAIN();
