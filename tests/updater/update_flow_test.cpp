// The update pass without a window: a temporary program folder, an update
// service made by the publishing tool and served on loopback by the fixture
// server, and a view that records what the flow shows.

#include "updater/update_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"
#include "tests/updater/update_test_support.h"
#include "updater/resumable_downloader.h"
#include "updater/update_integrity.h"
#include "updater/zip_extraction.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using namespace std::chrono_literals;
using test_support::RecordedRequest;
using test_support::Reply;
using updater_test::file_bytes;
using updater_test::file_mode;
using updater_test::noise;

class RecordingView : public UpdateView {
  public:
    void let_events_run() override {
        ++events;
        if (on_events)
            on_events();
    }
    void show_wait_cursor(bool) override {}
    void show_download_progress(int percent) override { download_percents.push_back(percent); }
    void show_overall_progress(int percent) override { overall_percents.push_back(percent); }
    void list_file(const std::string& name, const std::string& size_text) override {
        rows.emplace_back(name, size_text);
    }
    void select_file(int row) override { selected.push_back(row); }
    void mark_file_done() override { ++files_done; }
    void show_installing() override { installing = true; }
    bool is_internet_reachable() override { return reachable; }

    int events = 0;
    std::function<void()> on_events;
    std::vector<int> download_percents;
    std::vector<int> overall_percents;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<int> selected;
    int files_done = 0;
    bool installing = false;
    bool reachable = true;
};

class UpdateFlowTest : public ::testing::Test {
  protected:
    // Version 1 of the program installed, version 2 (three files changed)
    // served by the fixture, its archives answered in ranges.
    void SetUp() override {
        server.set_fallback([this](const RecordedRequest& request) {
            const std::optional<std::string> name = updater_test::update_folder_name(request);
            if (!name)
                return Reply::not_found();
            if (auto it = overrides.find(*name); it != overrides.end())
                return it->second(request);
            return updater_test::update_file_reply(service, *name);
        });
        sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                                "update_signing_public_key=" + key.public_hex(),
                                "network_test_host=localhost", "program_end_grace_ms=500"});
        originals = program_files();
    }

    void publish(const std::string& from, const std::string& version, const std::string& out) {
        program.publish(from, version, out);
    }
    std::string list_of(const std::string& out) { return program.list_of(out); }
    void install_list_of(const std::string& out) { program.install_list_of(out); }
    void serve_list(const std::string& list, const updater_test::KeyPair& signer) {
        program.serve_list(list, signer);
    }
    std::map<std::string, std::pair<std::string, int>> program_files() const {
        return program.program_files();
    }
    // Paths the service was asked for, below its update folder.
    std::vector<std::string> requested_names() const {
        std::vector<std::string> names;
        for (const RecordedRequest& r : server.requests()) {
            const std::string name = updater_test::update_folder_name(r).value_or(r.path);
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
        return names;
    }

    StepResult check() { return flow.check_for_update(server.url("/svc/gengxin/")); }

    test_support::Sandbox sandbox;
    updater_test::PublishedProgram program{sandbox.path(), PUBLISH_UPDATE_PROGRAM};
    const std::string& root = program.root();
    const std::string& source = program.source();
    const std::string& service = program.service();
    const updater_test::KeyPair& key = program.key();
    std::map<std::string, std::function<Reply(const RecordedRequest&)>> overrides;
    test_support::FixtureServer server;
    std::map<std::string, std::pair<std::string, int>> originals;
    InstallProbe probe;
    RecordingView view;
    ResumableDownloader downloader;
    UpdateFlow flow{view, downloader, FlowOptions{[this](std::string_view step, std::size_t item) {
                        return !probe || probe(step, item);
                    }}};
};

TEST_F(UpdateFlowTest, ChangedFilesAreListedThenInstalled) {
    const StepResult listed = check();
    ASSERT_EQ(listed.outcome, StepOutcome::files_listed) << platform::gbk_to_utf8(listed.text);
    EXPECT_EQ(flow.installed_version(), "1.0.1");
    EXPECT_EQ(flow.server_version(), "1.0.2");
    const std::string script_size = std::to_string(file_bytes(source + "/Pictrawl").size());
    const std::string settings_size = std::to_string(file_bytes(source + "/settings.ini").size());
    EXPECT_EQ(view.rows, (std::vector<std::pair<std::string, std::string>>{
                             {"Pictrawl", script_size},
                             {"settings.ini", settings_size},
                             {"update", "307200"},
                             {"data.txt", "204800"}}));
    EXPECT_EQ(flow.bytes_total(),
              std::stoi(script_size) + std::stoi(settings_size) + 307200 + 204800);
    EXPECT_EQ(requested_names(), std::vector<std::string>{"up.dat.zip"});

    const StepResult installed = flow.download_and_install();
    ASSERT_EQ(installed.outcome, StepOutcome::installed) << platform::gbk_to_utf8(installed.text);
    EXPECT_EQ(view.selected, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(view.files_done, 4);
    EXPECT_TRUE(view.installing);
    EXPECT_EQ(view.overall_percents.back(), 100);
    EXPECT_EQ(view.download_percents.back(), 100);
    EXPECT_EQ(flow.bytes_done(), flow.bytes_total());
    EXPECT_EQ(requested_names(),
              (std::vector<std::string>{"up.dat.zip", "Pictrawl.zip", "settings.ini.zip",
                                        "update.zip", "data.txt.zip"}));
    // Byte for byte, modes kept, the new list installed, the working folder gone.
    EXPECT_EQ(file_bytes(root + "/settings.ini"), file_bytes(source + "/settings.ini"));
    const auto files = program_files();
    for (const char* path : {"Pictrawl", "update", "sub/data.txt", "same.txt"}) {
        EXPECT_EQ(files.at(path).first, file_bytes(source + "/" + path)) << path;
        EXPECT_EQ(files.at(path).second, originals.at(path).second) << path;
    }
    EXPECT_EQ(file_bytes(root + "/up.dat"), list_of(service));
    EXPECT_FALSE(fs::exists(root + "/update.work"));
}

TEST_F(UpdateFlowTest, UpToDate) {
    install_list_of(service);
    originals = program_files();
    EXPECT_EQ(check().outcome, StepOutcome::up_to_date);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_FALSE(fs::exists(root + "/update.work"));
    EXPECT_EQ(program_files(), originals);
}

// Whatever fails, every installed file and the installed list stay exactly
// as they were, and the failure names its cause.
TEST_F(UpdateFlowTest, AFailedPassInstallsNothing) {
    const std::string list = list_of(service);
    const updater_test::KeyPair other;
    const auto not_found = [](const RecordedRequest&) { return Reply::not_found(); };
    const std::string list_text =
        "    获取升级列表文件失败，可能服务器正在维护中，请稍后再试！"_gbk;
    const std::string check_text = "    更新列表校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool in_first_step;
        PassFailure failure;
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"404 on the list", [&] { overrides["up.dat.zip"] = not_found; }, true,
         PassFailure::list_unavailable, "", list_text},
        {"404 on the list, no network",
         [&] {
             overrides["up.dat.zip"] = not_found;
             view.reachable = false;
         },
         true, PassFailure::list_unavailable, "", "    网络中断，请检查您的网络是否工作正常！"_gbk},
        {"404 on the second file", [&] { overrides["update.zip"] = not_found; }, false,
         PassFailure::list_unavailable, "", list_text},
        {"tampered list",
         [&] {
             std::string bad = list;
             bad.replace(bad.find("1.0.2"), 5, "1.0.3");
             updater_test::write_zip(service + "/up.dat.zip",
                                     {{"up.dat", bad}, {"up.dat.sig", key.sign(list)}});
         },
         true, PassFailure::list_check, "", check_text},
        {"wrong key", [&] { serve_list(list, other); }, true, PassFailure::list_check, "",
         check_text},
        {"signed list without a version",
         [&] { serve_list(list.substr(0, list.find("[版本]"_gbk)), key); }, true,
         PassFailure::list_check, "", check_text},
        {"digest mismatch",
         [&] {
             updater_test::write_zip(service + "/update.zip",
                                     {{"update", noise(300 * 1024, 9), S_IFREG | 0755}});
         },
         false, PassFailure::file_check, "update",
         "    文件 'update' 校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk},
        {"zip slip",
         [&] {
             updater_test::write_zip(
                 service + "/data.txt.zip",
                 {{"data.txt", file_bytes(source + "/sub/data.txt")}, {"../../evil", "evil"}});
         },
         false, PassFailure::list_unavailable, "", list_text},
        {"path escape",
         [&] {
             std::string bad = list;
             const std::string from = "文件路径=\\sub\\data.txt"_gbk;
             bad.replace(bad.find(from), from.size(), "文件路径=\\..\\data.txt"_gbk);
             serve_list(bad, key);
         },
         false, PassFailure::replace, "data.txt",
         "    替换文件 'data.txt' 时出错，可能文件正在使用中，请检查！"_gbk},
        {"failure at the third rename",
         [&] {
             probe = [renames = 0](std::string_view step, std::size_t) mutable {
                 return step != "rename-in" || ++renames != 3;
             };
         },
         false, PassFailure::replace, "update",
         "    替换文件 'update' 时出错，可能文件正在使用中，请检查！"_gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publish(source, "1.0.2", service);
        overrides.clear();
        probe = nullptr;
        view = RecordingView();
        c.arrange();
        RecordingView& v = view;
        ResumableDownloader d;
        UpdateFlow f(v, d, FlowOptions{[this](std::string_view step, std::size_t item) {
                         return !probe || probe(step, item);
                     }});
        StepResult result = f.check_for_update(server.url("/svc/gengxin/"));
        if (!c.in_first_step) {
            ASSERT_EQ(result.outcome, StepOutcome::files_listed);
            result = f.download_and_install();
        }
        EXPECT_EQ(result.outcome, StepOutcome::failed);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.name, c.name);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(program_files(), originals);
        EXPECT_FALSE(fs::exists(sandbox.path() + "/../evil"));
    }
}

// A service that announces an endless archive: the download ends at its
// first answer, the partial archive is removed and nothing is installed,
// for the list archive as for a file archive (bounded by its listed size).
TEST_F(UpdateFlowTest, AnArchivePastItsBoundEndsThePass) {
    for (const std::string archive : {"up.dat.zip", "update.zip"}) {
        SCOPED_TRACE(archive);
        server.clear_requests();
        overrides.clear();
        // Every range answered, of a file of 1 TiB (and, should the client
        // go on and on, a 404 after 200 blocks).
        overrides[archive] = [answered =
                                  std::make_shared<std::atomic<int>>(0)](const RecordedRequest& r) {
            if (++*answered > 200)
                return Reply::not_found();
            const std::string range = r.header("Range").value_or("bytes=0-0");
            const auto dash = range.find('-');
            const std::int64_t first = std::stoll(range.substr(6, dash - 6));
            const std::int64_t last = std::stoll(range.substr(dash + 1));
            return Reply::with_status(206,
                                      std::string(static_cast<std::size_t>(last - first + 1), 'z'))
                .header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                             std::to_string(last) + "/1099511627776");
        };
        ResumableDownloader d;
        UpdateFlow f(view, d);
        StepResult result = f.check_for_update(server.url("/svc/gengxin/"));
        if (archive != "up.dat.zip") {
            ASSERT_EQ(result.outcome, StepOutcome::files_listed);
            result = f.download_and_install();
        }
        EXPECT_EQ(result.outcome, StepOutcome::failed);
        EXPECT_EQ(result.failure, PassFailure::list_unavailable);
        std::size_t asked = 0;
        for (const RecordedRequest& r : server.requests())
            asked += r.path.ends_with("/" + archive) ? 1 : 0;
        EXPECT_EQ(asked, 1u);
        EXPECT_FALSE(fs::exists(root + "/update.work/temp/" + archive));
        EXPECT_EQ(program_files(), originals);
    }
}

// A signed list with a second entry installed at the place of another
// (with its own archive and right digest): refused before any file archive
// is fetched, the replace text naming the second; every file stays.
TEST_F(UpdateFlowTest, TwoEntriesForOneFileAreRefusedBeforeAnyDownload) {
    const std::string content = "a second program";
    updater_test::write_zip(service + "/update2.zip", {{"update2", content, S_IFREG | 0755}});
    const std::string list = list_of(service);
    const std::string second =
        "[update2]\r\n文件名=update2\r\n文件路径=\\update\r\n"
        "文件日期=2030年1月1日\r\n文件尺寸="_gbk +
        std::to_string(content.size()) + "\r\n文件校验="_gbk + sha256_hex(content) + "\r\n";
    serve_list(
        list.substr(0, list.find("[版本]"_gbk)) + second + list.substr(list.find("[版本]"_gbk)),
        key);
    ASSERT_EQ(check().outcome, StepOutcome::files_listed);
    const StepResult result = flow.download_and_install();
    EXPECT_EQ(result.outcome, StepOutcome::failed);
    EXPECT_EQ(result.failure, PassFailure::replace);
    EXPECT_EQ(result.text, "    替换文件 'update2' 时出错，可能文件正在使用中，请检查！"_gbk);
    EXPECT_EQ(requested_names(), std::vector<std::string>{"up.dat.zip"});
    EXPECT_EQ(program_files(), originals);
}

// While a block is awaited the window's events run, and "取消" then ends the
// step at once: its request is aborted (the service sees the connection
// closed while it still holds the answer back) and nothing is installed.
TEST_F(UpdateFlowTest, CancelWhileABlockIsAwaitedAbortsItsRequest) {
    overrides["update.zip"] = [](const RecordedRequest&) { return Reply::stall(); };
    ASSERT_EQ(check().outcome, StepOutcome::files_listed);
    const auto asked = [this] {
        for (const RecordedRequest& r : server.requests()) {
            if (r.path.ends_with("/update.zip"))
                return true;
        }
        return false;
    };
    bool cancelled_in_wait = false;
    view.on_events = [&] {
        if (!cancelled_in_wait && downloader.busy() && asked()) {
            cancelled_in_wait = server.stalls_ended_by_client() == 0;
            flow.cancel();
        }
    };
    StepResult result;
    {
        // Should no event run while the answer is held back, the service
        // lets go after a bound only a hang reaches.
        const updater_test::StallWatchdog watchdog(server, 20s);
        result = flow.download_and_install();
    }
    EXPECT_TRUE(cancelled_in_wait);
    EXPECT_EQ(result.outcome, StepOutcome::cancelled);
    EXPECT_TRUE(test_support::wait_for([&] { return server.stalls_ended_by_client() == 1; }));
    EXPECT_EQ(program_files(), originals);
}

// Signed lists with entries whose sections cannot be read apart: a name
// that is no GBK text (its section never reads back), two names equal but
// for letter case (the second would read the first one's values, and its
// changed file stay old), a file named like the version section. The list
// check refuses them before anything is listed, and names them on stderr.
TEST_F(UpdateFlowTest, EntriesWhoseSectionsCannotBeReadApartRefuseTheList) {
    const std::string list = list_of(service);
    const auto section = [](const std::string& name, const std::string& path) {
        return "[" + name + "]\r\n文件名="_gbk + name + "\r\n文件路径="_gbk + path +
               "\r\n文件日期=2030年1月1日\r\n文件尺寸=4\r\n文件校验="_gbk + sha256_hex("text") +
               "\r\n";
    };
    const struct {
        const char* what;
        std::string sections;
        std::vector<std::string> named;
    } cases[] = {
        {"a name that is no GBK text", section("bad\x81", "\\bad\x81"), {"bad\\x81"}},
        {"names equal but for letter case",
         section("Readme.txt", "\\a\\Readme.txt") + section("readme.txt", "\\b\\readme.txt"),
         {"Readme.txt", "readme.txt"}},
        {"a file named like the version section", section("版本"_gbk, "\\a\\版本"_gbk),
         {"版本"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view = RecordingView();
        const std::size_t at = list.find("[版本]"_gbk);
        serve_list(list.substr(0, at) + c.sections + list.substr(at), key);
        ::testing::internal::CaptureStderr();
        const StepResult result = check();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.outcome, StepOutcome::failed);
        EXPECT_EQ(result.failure, PassFailure::list_check);
        EXPECT_EQ(result.text, "    更新列表校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk);
        for (const std::string& name : c.named)
            EXPECT_NE(errors.find(name), std::string::npos) << name << " in " << errors;
        EXPECT_TRUE(view.rows.empty());
        EXPECT_EQ(program_files(), originals);
    }
}

// The list installed is the one whose signature was checked: a list in the
// working folder edited in place (same size) or replaced by a rename between
// the two steps changes nothing of what goes in.
TEST_F(UpdateFlowTest, TheListInstalledIsTheListVerified) {
    const std::string signed_list = list_of(service);
    std::string edited = signed_list;
    edited.replace(edited.find("1.0.2"), 5, "1.0.9");
    const std::string work_list = root + "/update.work/up.dat";
    const std::function<void()> edits[] = {
        [&] {
            std::fstream file(work_list, std::ios::binary | std::ios::in | std::ios::out);
            file.write(edited.data(), static_cast<std::streamsize>(edited.size()));
        },
        [&] {
            test_support::write_whole_file(work_list + ".new", edited);
            fs::rename(work_list + ".new", work_list);
        },
    };
    for (const auto& edit : edits) {
        program.install_list_of(service + "-v1");
        ASSERT_EQ(check().outcome, StepOutcome::files_listed);
        edit();
        ASSERT_EQ(file_bytes(work_list), edited);
        const StepResult installed = flow.download_and_install();
        ASSERT_EQ(installed.outcome, StepOutcome::installed)
            << platform::gbk_to_utf8(installed.text);
        EXPECT_EQ(file_bytes(root + "/up.dat"), signed_list);
    }
}

// A service that refuses the connection: the pass ends with the list text,
// and the line on stderr says what happened (not that the server ignores
// ranges, which the status text of such a download says).
TEST_F(UpdateFlowTest, ARefusedConnectionIsNamedOnStderr) {
    int closed_port = 0;
    {
        test_support::FixtureServer gone;
        closed_port = gone.port();
    }
    ::testing::internal::CaptureStderr();
    const StepResult result =
        flow.check_for_update("http://127.0.0.1:" + std::to_string(closed_port) + "/gengxin/");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.failure, PassFailure::list_unavailable);
    EXPECT_EQ(downloader.status_text(), "服务器不支持断点续传！"_gbk);
    EXPECT_NE(errors.find("up.dat.zip: no answer from the service: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Connection refused"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(platform::gbk_to_utf8("服务器不支持断点续传！"_gbk)), std::string::npos)
        << errors;
}

// A download cut short ends the pass; the next check empties the working
// folder first, so it fetches that archive again from its first byte.
TEST_F(UpdateFlowTest, AnArchiveCutShortIsFetchedAgainFromItsStartByTheNextCheck) {
    const std::string archive = file_bytes(service + "/update.zip");
    overrides["update.zip"] =
        [&archive, blocks = std::make_shared<std::atomic<int>>(0)](const RecordedRequest&) {
            // Two blocks, then the connection drops.
            Reply reply = Reply::ok(archive, "application/octet-stream").ranges();
            return ++*blocks > 2 ? reply.drop_after(100) : reply;
        };
    ASSERT_EQ(check().outcome, StepOutcome::files_listed);
    EXPECT_EQ(flow.download_and_install().failure, PassFailure::list_unavailable);
    EXPECT_EQ(fs::file_size(root + "/update.work/temp/update.zip"), 2u * 20480);

    overrides.clear();
    server.clear_requests();
    ASSERT_EQ(check().outcome, StepOutcome::files_listed);
    EXPECT_FALSE(fs::exists(root + "/update.work/temp/update.zip"));
    EXPECT_EQ(flow.download_and_install().outcome, StepOutcome::installed);
    std::vector<std::string> ranges;
    for (const RecordedRequest& r : server.requests()) {
        if (r.path.ends_with("/update.zip"))
            ranges.push_back(r.header("Range").value_or(""));
    }
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front(), "bytes=0-20479");
}

// The lists are parsed once each, however many entries they hold: listing
// costs a constant number of steps per entry.
TEST_F(UpdateFlowTest, ListingParsesEachListOnce) {
    constexpr int kEntries = 1000;
    std::string served;
    std::string installed;
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "f" + std::to_string(i);
        const std::string section = "[" + name + "]\r\n文件名="_gbk + name + "\r\n文件路径=\\"_gbk +
                                    name + "\r\n文件尺寸=1\r\n"_gbk;
        served += section + "文件日期=2024年1月2日\r\n"_gbk;
        installed += section + "文件日期=2024年1月1日\r\n"_gbk;
    }
    serve_list(served + "[版本]\r\n版本号=2\r\n"_gbk, key);
    test_support::write_whole_file(root + "/up.dat", installed + "[版本]\r\n版本号=1\r\n"_gbk);
    const std::size_t parsed = platform::profile_files_parsed();
    ASSERT_EQ(check().outcome, StepOutcome::files_listed);
    EXPECT_EQ(view.rows.size(), static_cast<std::size_t>(kEntries));
    EXPECT_LE(platform::profile_files_parsed() - parsed, 2u);
}

}  // namespace
}  // namespace updater
