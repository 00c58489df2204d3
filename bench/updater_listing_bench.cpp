// The updater's first step with long lists, without a window: a signed
// update list of N entries served on loopback, an installed list of the
// same N entries with other dates, so that every entry is listed. One
// iteration is the whole step as "下一步" runs it: the list archive fetched
// in ranged requests, unpacked and its signature checked, both lists read
// and compared, every changed file listed.
//
// Beside it, the same comparison the way a plain program does it once the
// two lists lie unpacked: each file read into a hash map of sections, then
// one lookup per entry (no download, no signature, no profile rules).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

#include "bench/support/description.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/support/fixture_server.h"
#include "tests/updater/update_test_support.h"
#include "updater/resumable_downloader.h"
#include "updater/update_flow.h"
#include "updater/update_view.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;

class NullView final : public updater::UpdateView {
  public:
    void let_events_run() override {}
    void show_wait_cursor(bool) override {}
    void show_download_progress(int) override {}
    void show_overall_progress(int) override {}
    void list_file(const std::string&, const std::string&) override { ++listed; }
    void select_file(int) override {}
    void mark_file_done() override {}
    void show_installing() override {}
    bool is_internet_reachable() override { return true; }
    int listed = 0;
};

// A program folder with an installed list of `entries` files and a service
// that serves the signed list of their new versions.
class ListingSetup {
  public:
    explicit ListingSetup(int entries) {
        std::string pattern = (fs::temp_directory_path() / "updater-listing-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        std::string served;
        std::string installed;
        for (int i = 0; i < entries; ++i) {
            const std::string name = "module" + std::to_string(i) + ".dll";
            const std::string section = "[" + name + "]\r\n文件名="_gbk + name +
                                        "\r\n文件路径=\\lib\\"_gbk + name +
                                        "\r\n文件尺寸=1048576\r\n"_gbk;
            served += section + "文件日期=2024年3月2日10时5分7秒\r\n"_gbk + "文件校验="_gbk +
                      std::string(64, 'a') + "\r\n";
            installed += section + "文件日期=2024年1月1日9时3分1秒\r\n"_gbk;
        }
        served += "[版本]\r\n版本号=2.0\r\n"_gbk;
        installed += "[版本]\r\n版本号=1.0\r\n"_gbk;
        updater_test::KeyPair key;
        const std::string archive = root_ + "/up.dat.zip";
        updater_test::write_zip(archive, {{"up.dat", served}, {"up.dat.sig", key.sign(served)}});
        std::ifstream in(archive, std::ios::binary);
        archive_ = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>());
        program_ = root_ + "/program";
        fs::create_directories(program_);
        std::ofstream(program_ + "/up.dat", std::ios::binary) << installed;
        std::ofstream(root_ + "/installed.dat", std::ios::binary) << installed;
        std::ofstream(root_ + "/served.dat", std::ios::binary) << served;
        std::ofstream(program_ + "/settings.ini", std::ios::binary)
            << "[settings]\r\nupdate_signing_public_key=" << key.public_hex() << "\r\n";
        server_.route("/gengxin/up.dat.zip", [this](const test_support::RecordedRequest&) {
            test_support::Reply reply = test_support::Reply::ok({}, "application/zip").ranges();
            reply.shared_body = archive_;
            return reply;
        });
        platform::set_program_folder_for_testing(platform::utf8_to_gbk_lossy(program_));
        platform::reload_settings();
    }
    ~ListingSetup() {
        platform::set_program_folder_for_testing("");
        platform::reload_settings();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string base() const { return server_.url("/gengxin/"); }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
    std::string program_;
    std::shared_ptr<const std::string> archive_;
    test_support::FixtureServer server_;
};

void BM_FirstStepListing(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    ListingSetup setup(entries);
    NullView view;
    updater::ResumableDownloader downloader;
    updater::UpdateFlow flow(view, downloader);
    for (auto _ : state) {
        view.listed = 0;
        const updater::StepResult result = flow.check_for_update(setup.base());
        if (result.outcome != updater::StepOutcome::files_listed || view.listed != entries) {
            state.SkipWithError("the step did not list every entry");
            break;
        }
    }
    state.counters["entries"] = entries;
}
const bench_support::Description kFirstStepDescription(
    "BM_FirstStepListing",
    "ours: the updater's whole first step as \"下一步\" runs it (the signed list archive of N "
    "entries fetched from loopback in ranged requests, unpacked, its signature checked, both lists "
    "read and compared); every one of the N entries must be listed");
const bench_support::Description kHashMapDescription(
    "BM_HashMapListing",
    "for scale, not a like peer: the same two lists already unpacked, each read into a hash map "
    "of sections, one lookup per entry (no download, no signature, no reading rules); every "
    "entry must be listed");

BENCHMARK(BM_FirstStepListing)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The peer: both lists read whole into hash maps, then one lookup per entry.
using Sections = std::unordered_map<std::string, std::map<std::string, std::string>>;

Sections read_sections(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Sections sections;
    std::map<std::string, std::string>* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            current = &sections[line.substr(1, line.size() - 2)];
        } else if (const auto equals = line.find('='); current && equals != std::string::npos) {
            current->emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return sections;
}

void BM_HashMapListing(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    ListingSetup setup(entries);
    const std::string date = "文件日期"_gbk;
    for (auto _ : state) {
        const Sections served = read_sections(setup.root() + "/served.dat");
        const Sections installed = read_sections(setup.root() + "/installed.dat");
        int listed = 0;
        for (const auto& [name, keys] : served) {
            const auto old = installed.find(name);
            if (keys.contains(date) && (old == installed.end() || !old->second.contains(date) ||
                                        old->second.at(date) != keys.at(date))) {
                ++listed;
            }
        }
        if (listed != entries) {
            state.SkipWithError("the peer did not list every entry");
            break;
        }
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_HashMapListing)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
