// The updater end to end, with real windows: a temporary program folder, an
// update service made by the publishing tool and served on loopback by the
// fixture server, the wizard driven by clicks as a user drives it. Each
// state the wizard reaches is also written as a picture into the build
// folder (screenshots/updater/).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/user_input.h"
#include "platform/ui/wait_cursor.h"
#include "platform/ui/window_thread.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_for.h"
#include "tests/ui/screenshot.h"
#include "tests/updater/private_display.h"
#include "tests/updater/update_test_support.h"
#include "tests/updater/wizard_script.h"
#include "updater/crystal_progress_bar.h"
#include "updater/program_termination.h"
#include "updater/resumable_downloader.h"
#include "updater/update_wizard_window.h"
#include "updater/zip_extraction.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
namespace names = wizard_names;
using namespace platform::literals;
using namespace std::chrono_literals;
using platform::ui::Window;
using test_support::Reply;
using updater_test::file_bytes;
using updater_test::file_mode;
using updater_test::noise;

const std::string kListText = "    获取升级列表文件失败，可能服务器正在维护中，请稍后再试！"_gbk;
const std::string kNetworkText = "    网络中断，请检查您的网络是否工作正常！"_gbk;
const std::string kTamperedText = "    更新列表校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk;

void save_screenshot(const Window& window, const std::string& name) {
    test_support::save_screenshot(window.capture(), "updater/" + name);
}

// Starts a program of ours (no arguments) on `display` and, until it exits,
// gives it the user's input of `nudge` (called with the attempt's number)
// every 100 ms. Its exit status, or -1 when it had not ended after 90 s (it
// is then killed).
int run_with_user(const std::string& program, const updater_test::PrivateDisplay& display,
                  const std::function<void(int attempt)>& nudge) {
    std::vector<std::string> variables = display.program_environment();
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = -1;
    int attempt = 0;
    const bool ended = test_support::wait_for(
        [&] {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return true;
            nudge(++attempt);
            platform::ui::run_events_until([] { return false; }, 100ms);
            return false;
        },
        90s);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

class UpdateWizardTest : public ::testing::Test {
  protected:
    // The program as installed: three files that change and one that
    // stays; version 2 served.
    void SetUp() override {
        server.set_fallback([this](const test_support::RecordedRequest& request) {
            const std::optional<std::string> name = updater_test::update_folder_name(request);
            if (!name)
                return Reply::not_found();
            if (auto it = overrides.find(*name); it != overrides.end())
                return it->second;
            // A test that samples the window between blocks has each block
            // answered only once a sample was taken after it was asked for.
            if (answer_after_sample) {
                const int seen = samples;
                (void)test_support::wait_for([&] { return samples > seen; });
            }
            return updater_test::update_file_reply(serving, *name);
        });
        serving = service;
        sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                                "update_signing_public_key=" + key.public_hex(),
                                "network_test_host=localhost", "network_test_timeout_ms=30000",
                                "program_end_grace_ms=500"});
        originals = program_files();
    }
    void TearDown() override {
        EXPECT_TRUE(test_support::wait_for([] { return platform::running_worker_count() == 0; }));
    }

    void publish(const std::string& from, const std::string& version, const std::string& out) {
        program.publish(from, version, out);
    }
    // Puts the list of a published version in place as the installed list.
    void install_list_of(const std::string& out) { program.install_list_of(out); }
    std::string served_list() { return program.list_of(service); }
    // Serves `list` signed by `signer` in place of the published list.
    void serve_list(const std::string& list, const updater_test::KeyPair& signer,
                    std::string signature = {}) {
        program.serve_list(list, signer, std::move(signature));
    }
    // Program files below the program folder (without its working folder,
    // settings and the marker of a started Pictrawl), with their modes.
    std::map<std::string, std::pair<std::string, int>> program_files() const {
        return program.program_files();
    }

    // Runs the wizard; `script` runs inside its modal loop once the network
    // test has ended, then the wizard is closed.
    void run_wizard(const std::function<void(Window&)>& script) {
        UpdaterObjects objects;
        WizardOptions options;
        options.end_program = [this](int code) { end_codes.push_back(code); };
        options.install_probe = probe;
        UpdateWizardWindow wizard(objects, options);
        wizard_ = &wizard;
        objects_ = &objects;
        updater_test::run_wizard_script(wizard, server.url("/svc/gengxin/"), script);
        wizard_ = nullptr;
        objects_ = nullptr;
    }
    static std::vector<std::string> rows(const Window& w, const std::string& column) {
        std::vector<std::string> out;
        const auto box = w.list_box(column);
        for (int i = 0; i < box.count(); ++i)
            out.push_back(box.row(i));
        return out;
    }
    static std::string error_text(const Window& w) {
        return w.picture_box(names::error_panel()).visible()
                   ? w.edit_box(names::error_edit()).text()
                   : std::string();
    }
    static void click(const Window& w, const std::string& button) {
        EXPECT_TRUE(platform::ui::simulate_click(w.picture_button(button))) << button;
    }

    test_support::Sandbox sandbox;
    updater_test::PublishedProgram program{sandbox.path(), PUBLISH_UPDATE_PROGRAM};
    const std::string& root = program.root();
    const std::string& source = program.source();
    const std::string& service = program.service();
    const updater_test::KeyPair& key = program.key();
    std::string serving;
    std::map<std::string, Reply> overrides;
    std::atomic<bool> answer_after_sample{false};
    std::atomic<int> samples{0};
    test_support::FixtureServer server;
    std::map<std::string, std::pair<std::string, int>> originals;
    std::vector<int> end_codes;
    InstallProbe probe;
    UpdateWizardWindow* wizard_ = nullptr;
    UpdaterObjects* objects_ = nullptr;

    // The position of the overall or the file bar now.
    int objects_position(bool overall) const {
        CrystalProgressBar& bar =
            overall ? *objects_->overall_progress_bar : *objects_->file_progress_bar;
        return bar.crystal_bar_set_position(0, false);
    }
};

TEST_F(UpdateWizardTest, ChangedFilesAreInstalledAndOkStartsPictrawl) {
    std::vector<int> overall;
    std::vector<int> file;
    run_wizard([&](Window& w) {
        EXPECT_TRUE(w.picture_button(names::next_button()).enabled());
        save_screenshot(w, "wizard_1_network_tested");
        click(w, names::next_button());
        EXPECT_EQ(wizard_->state(), WizardState::files_listed);
        EXPECT_EQ(w.label(names::function_label()).text(),
                  "当前版本：1.0.1\r\n最新版本：1.0.2"_gbk);
        EXPECT_EQ(w.label(names::network_label()).text(),
                  "升级到最新版本，需要更新以下 4 个文件："_gbk);
        EXPECT_EQ(rows(w, names::file_column()),
                  (std::vector<std::string>{"Pictrawl", "settings.ini", "update", "data.txt"}));
        EXPECT_EQ(rows(w, names::size_column()),
                  (std::vector<std::string>{
                      std::to_string(file_bytes(source + "/Pictrawl").size()),
                      std::to_string(file_bytes(source + "/settings.ini").size()), "307200",
                      "204800"}));
        EXPECT_TRUE(w.picture_box(names::list_panel()).visible());
        save_screenshot(w, "wizard_2_files_listed");

        // Both bars are sampled while the files arrive, between every two blocks.
        w.start_timer("sample", 1ms, [&](Window&) {
            overall.push_back(objects_position(true));
            file.push_back(objects_position(false));
            ++samples;
        });
        answer_after_sample = true;
        click(w, names::next_button());
        answer_after_sample = false;
        w.stop_timer("sample");
        EXPECT_EQ(error_text(w), "");
        EXPECT_EQ(rows(w, names::status_column()),
                  (std::vector<std::string>{"完成"_gbk, "完成"_gbk, "完成"_gbk, "完成"_gbk, ""}));
        EXPECT_EQ(w.list_box(names::status_column()).selection(), 3);
        EXPECT_EQ(w.label(names::function_label()).text(), "软件已经更新到最新版本。"_gbk);
        EXPECT_EQ(w.label(names::guidance_label()).text(), "请点击确定，关闭更新窗口！"_gbk);
        EXPECT_FALSE(w.picture_button(names::next_button()).visible());
        save_screenshot(w, "wizard_3_updated");
        click(w, names::cancel_button());
    });
    // Byte for byte, modes kept, the new list installed, the working folder gone.
    for (const char* path : {"Pictrawl", "update", "sub/data.txt", "same.txt"}) {
        EXPECT_EQ(program_files()[path].first, file_bytes(source + "/" + path)) << path;
        EXPECT_EQ(program_files()[path].second, originals[path].second) << path;
    }
    EXPECT_EQ(file_bytes(root + "/up.dat"), served_list());
    EXPECT_FALSE(fs::exists(root + "/update.work"));
    EXPECT_EQ(end_codes, std::vector<int>{0});
    EXPECT_TRUE(test_support::wait_for([&] { return fs::exists(root + "/started"); }));
    EXPECT_GE(std::set<int>(overall.begin(), overall.end()).size(), 2u);
    EXPECT_GE(std::set<int>(file.begin(), file.end()).size(), 2u)
        << ::testing::PrintToString(file) << ::testing::PrintToString(overall);
}

TEST_F(UpdateWizardTest, UpToDate) {
    serving = service + "-v1";
    run_wizard([&](Window& w) {
        click(w, names::next_button());
        EXPECT_EQ(wizard_->state(), WizardState::list_checked);
        EXPECT_EQ(w.label(names::function_label()).text(),
                  "您的软件已经是最新版本，不需要更新。"_gbk);
        EXPECT_EQ(w.label(names::network_label()).text(),
                  "如果想了解最新的发布动态，请访问我们的官方网站！"_gbk);
        EXPECT_EQ(w.label(names::network_label()).bounds().y, 80);
        EXPECT_EQ(w.label(names::guidance_label()).text(), "请点击确定，关闭更新窗口！"_gbk);
        EXPECT_EQ(w.label(names::guidance_label()).bounds(),
                  (platform::ui::Rect{116, 217, 291, 24}));
        EXPECT_FALSE(w.label(names::guidance_label()).centred());
        EXPECT_FALSE(w.picture_button(names::next_button()).visible());
        EXPECT_FALSE(w.control(names::overall_canvas()).visible());
        // Its pictures show "确定", and so does its name.
        EXPECT_EQ(w.picture_button(names::cancel_button()).text(), "确定"_gbk);
        save_screenshot(w, "wizard_4_up_to_date");
        // "下一步" in this state does nothing.
        wizard_->advance_update_wizard();
        EXPECT_EQ(wizard_->state(), WizardState::list_checked);
    });
    EXPECT_FALSE(fs::exists(root + "/update.work"));
    EXPECT_EQ(program_files(), originals);
    EXPECT_TRUE(end_codes.empty());
}

TEST_F(UpdateWizardTest, VersionsDifferWithNoFileChanged) {
    publish(source, "1.0.2", service);  // the same files under another version...
    install_list_of(service);           // ...their dates already installed
    std::string list = file_bytes(root + "/up.dat");
    list.replace(list.find("1.0.2"), 5, "1.0.1");
    test_support::write_whole_file(root + "/up.dat", list);
    run_wizard([&](Window& w) {
        click(w, names::next_button());
        EXPECT_EQ(wizard_->state(), WizardState::files_listed);
        EXPECT_EQ(w.label(names::network_label()).text(),
                  "升级到最新版本，需要更新以下 0 个文件："_gbk);
        EXPECT_TRUE(rows(w, names::file_column()).empty());
        EXPECT_TRUE(w.picture_button(names::next_button()).enabled());
        click(w, names::next_button());
        EXPECT_EQ(w.label(names::function_label()).text(), "软件已经更新到最新版本。"_gbk);
        EXPECT_EQ(error_text(w), "");
    });
    EXPECT_EQ(file_bytes(root + "/up.dat"), served_list());
}

TEST_F(UpdateWizardTest, FirstRunScansTheProgramFolder) {
    fs::remove(root + "/up.dat");
    run_wizard([&](Window& w) {
        click(w, names::next_button());
        EXPECT_EQ(wizard_->state(), WizardState::files_listed);
        EXPECT_EQ(w.label(names::function_label()).text(), "当前版本：未知\r\n最新版本：1.0.2"_gbk);
        // The scan's dates are the files' own: every listed file differs.
        EXPECT_EQ(rows(w, names::file_column()),
                  (std::vector<std::string>{"Pictrawl", "same.txt", "settings.ini", "update",
                                            "data.txt"}));
    });
    const std::string installed = platform::utf8_to_gbk_lossy(root + "/up.dat");
    EXPECT_EQ(platform::read_profile_string(installed, "版本"_gbk, "版本号"_gbk), "未知"_gbk);
    EXPECT_EQ(platform::read_profile_string(installed, "data.txt", "文件路径"_gbk),
              "\\sub\\data.txt");
}

TEST_F(UpdateWizardTest, TheListNotFoundShowsTheListOrTheNetworkText) {
    overrides["up.dat.zip"] = Reply::not_found();
    run_wizard([&](Window& w) {
        click(w, names::next_button());
        EXPECT_EQ(error_text(w), kListText);
        EXPECT_FALSE(w.picture_button(names::next_button()).enabled());
        save_screenshot(w, "wizard_5_error");
    });
    sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                            "update_signing_public_key=" + key.public_hex(),
                            "network_test_host=localhost", "network_test_timeout_ms=30000"});
    run_wizard([&](Window& w) {
        // The name service goes away after the first test.
        sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                                "update_signing_public_key=" + key.public_hex(),
                                "network_test_host=no-such-host.invalid",
                                "network_test_timeout_ms=500"});
        click(w, names::next_button());
        EXPECT_EQ(error_text(w), kNetworkText);
    });
    EXPECT_EQ(program_files(), originals);
}

TEST_F(UpdateWizardTest, NoNetworkThenRetest) {
    sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                            "network_test_host=no-such-host.invalid",
                            "network_test_timeout_ms=500"});
    run_wizard([&](Window& w) {
        EXPECT_EQ(w.label(names::network_label()).text(),
                  "连接Internet失败，请检查网络连接后重新测试。"_gbk);
        EXPECT_EQ(w.label(names::guidance_label()).text(), "点击取消将退出在线升级。"_gbk);
        EXPECT_FALSE(w.picture_button(names::next_button()).enabled());
        save_screenshot(w, "wizard_0_no_network");
        sandbox.write_settings(
            {"service_base_address=" + server.url("/svc/"), "network_test_host=localhost"});
        click(w, names::retest_button());
        EXPECT_EQ(w.label(names::network_label()).text(),
                  "连接Internet正常，可以进行在线升级操作。"_gbk);
        EXPECT_EQ(w.label(names::guidance_label()).text(), "点击下一步将开始查询可用的更新。"_gbk);
        EXPECT_TRUE(w.picture_button(names::next_button()).enabled());
        EXPECT_EQ(wizard_->state(), WizardState::tested);
    });
}

TEST_F(UpdateWizardTest, CancelAtOnceStartsPictrawl) {
    run_wizard([&](Window& w) { click(w, names::cancel_button()); });
    EXPECT_EQ(end_codes, std::vector<int>{0});
    EXPECT_TRUE(test_support::wait_for([&] { return fs::exists(root + "/started"); }));
    EXPECT_TRUE(server.requests().empty());

    fs::remove(root + "/Pictrawl");  // missing: nothing is reported
    run_wizard([&](Window& w) { click(w, names::cancel_button()); });
    EXPECT_EQ(end_codes, (std::vector<int>{0, 0}));
}

// Whatever fails in the second step, every installed file and the installed
// list stay exactly as they were, and the panel names the cause.
TEST_F(UpdateWizardTest, AFailedPassInstallsNothing) {
    const std::string list = served_list();
    const updater_test::KeyPair other;
    const std::string data_zip = service + "/data.txt.zip";
    const std::string update_zip = service + "/update.zip";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string text;
        bool in_first_step;
    };
    const Case cases[] = {
        {"404 on the second file", [&] { overrides["update.zip"] = Reply::not_found(); }, kListText,
         false},
        {"tampered list",
         [&] {
             std::string bad = list;
             bad.replace(bad.find("1.0.2"), 5, "1.0.3");
             serve_list(bad, key, key.sign(list));
         },
         kTamperedText, true},
        {"wrong key", [&] { serve_list(list, other); }, kTamperedText, true},
        {"signed list without a version",
         [&] { serve_list(list.substr(0, list.find("[版本]"_gbk)), key); }, kTamperedText, true},
        {"digest mismatch",
         [&] {
             updater_test::write_zip(update_zip,
                                     {{"update", noise(300 * 1024, 9), S_IFREG | 0755}});
         },
         "    文件 'update' 校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk, false},
        {"size mismatch",
         [&] {
             updater_test::write_zip(update_zip,
                                     {{"update", noise(300 * 1024 + 1, 3), S_IFREG | 0755}});
         },
         "    文件 'update' 校验失败，文件可能已损坏或被篡改，请稍后再试！"_gbk, false},
        {"zip slip",
         [&] {
             updater_test::write_zip(data_zip, {{"data.txt", file_bytes(source + "/sub/data.txt")},
                                                {"../../evil", "evil"}});
         },
         kListText, false},
        {"path escape",
         [&] {
             std::string bad = list;
             const std::string from = "文件路径=\\sub\\data.txt"_gbk;
             bad.replace(bad.find(from), from.size(), "文件路径=\\..\\data.txt"_gbk);
             serve_list(bad, key);
         },
         "    替换文件 'data.txt' 时出错，可能文件正在使用中，请检查！"_gbk, false},
        {"failure at the third rename",
         [&] {
             int renames = 0;
             probe = [renames](std::string_view step, std::size_t) mutable {
                 return step != "rename-in" || ++renames != 3;
             };
         },
         "    替换文件 'update' 时出错，可能文件正在使用中，请检查！"_gbk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publish(source, "1.0.2", service);
        overrides.clear();
        probe = nullptr;
        c.arrange();
        run_wizard([&](Window& w) {
            click(w, names::next_button());
            if (!c.in_first_step) {
                EXPECT_EQ(wizard_->state(), WizardState::files_listed);
                click(w, names::next_button());
            }
            EXPECT_EQ(error_text(w), c.text);
            EXPECT_FALSE(w.picture_button(names::next_button()).enabled());
        });
        EXPECT_EQ(program_files(), originals);
        EXPECT_FALSE(fs::exists(sandbox.path() + "/../evil"));
    }
}

// The road from the main program: its start-up check finds another version
// at the service, asks (answered here with Return, as a user would), starts
// the updater from its folder and ends; the updater then runs on its own.
TEST_F(UpdateWizardTest, TheMainProgramsUpdateCheckStartsTheUpdater) {
    const std::string folder = sandbox.path() + "-installed";
    fs::create_directories(folder);
    fs::copy_file(MAIN_PROGRAM, folder + "/Pictrawl");
    fs::copy_file(UPDATE_PROGRAM, folder + "/update");
    test_support::write_whole_file(
        folder + "/settings.ini",
        "[settings]\r\nservice_base_address=" + server.url("/svc/") +
            "\r\nnetwork_test_host=localhost\r\nupdate_signing_public_key=" + key.public_hex() +
            "\r\nversion_check_timeout_ms=60000\r\n");
    // Without a window manager the keyboard goes to the window under the
    // pointer; the question box stands in the middle of the screen (or, drawn
    // by the toolkit's own dialog, at its top-left corner). Return answers
    // its default button.
    updater_test::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "no Xvfb";
    const int status = run_with_user(folder + "/Pictrawl", display, [&](int attempt) {
        if (attempt % 2 == 0) {
            display.move_pointer(20, 20);
        } else {
            display.move_pointer(display.width() / 2, display.height() / 2);
        }
        display.press_return();
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Pictrawl: " << status;
    EXPECT_EQ(server.requests().at(0).path, "/svc/gengxin/version.txt");
    const std::string native_folder = fs::canonical(folder).string();
    EXPECT_TRUE(test_support::wait_for(
        [&] { return find_program_processes(native_folder, "update").size() == 1; }));
    EXPECT_EQ(end_named_programs(native_folder, {"update"}, 5s), 1);
    fs::remove_all(folder);
}

// "取消" while the installed-file scan lets the window's events run: the
// updater starts Pictrawl and ends at once (here: the end is recorded).
TEST_F(UpdateWizardTest, CancelDuringTheScanEndsTheUpdater) {
    fs::remove(root + "/up.dat");
    for (int i = 0; i < 300; ++i)
        fs::create_directories(root + "/many/" + std::to_string(i));
    bool clicked_in_scan = false;
    run_wizard([&](Window& w) {
        w.start_timer("cancel", 1ms, [&](Window& window) {
            if (!clicked_in_scan && platform::ui::wait_cursor_shown()) {
                clicked_in_scan = true;
                // The step still uses the window: the close box waits for it.
                EXPECT_FALSE(window.request_close());
                click(window, names::cancel_button());
            }
        });
        click(w, names::next_button());
        w.stop_timer("cancel");
    });
    EXPECT_TRUE(clicked_in_scan);
    ASSERT_FALSE(end_codes.empty());
    EXPECT_EQ(end_codes.front(), 0);
    EXPECT_TRUE(test_support::wait_for([&] { return fs::exists(root + "/started"); }));
}

// The real program: "取消" starts Pictrawl from the program folder and the
// updater exits with code 0.
TEST_F(UpdateWizardTest, TheUpdaterProgramStartsPictrawlAndExits) {
    const std::string folder = sandbox.path() + "-program";
    fs::create_directories(folder);
    fs::copy_file(UPDATE_PROGRAM, folder + "/update");
    fs::copy_file(root + "/Pictrawl", folder + "/Pictrawl");
    test_support::write_whole_file(folder + "/settings.ini",
                                   "[settings]\r\nservice_base_address=" + server.url("/svc/") +
                                       "\r\nnetwork_test_host=localhost\r\n");
    // "取消" lies at (333, 250) of the wizard's client area, 72 x 22; without
    // a window manager the client area starts at the screen's corner.
    updater_test::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "no Xvfb";
    const int status = run_with_user(folder + "/update", display, [&](int) {
        display.move_pointer(333 + 36, 250 + 11);
        display.click();
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "update: " << status;
    EXPECT_TRUE(test_support::wait_for([&] { return fs::exists(folder + "/started"); }));
    EXPECT_TRUE(server.requests().empty());
    fs::remove_all(folder);
}

// The close box ends the wizard and starts nothing; the host window stays
// until it is closed itself.
TEST_F(UpdateWizardTest, TheCloseBoxStartsNothing) {
    UpdaterObjects objects;
    WizardOptions options;
    options.end_program = [this](int code) { end_codes.push_back(code); };
    UpdateWizardWindow wizard(objects, options);
    bool wizard_closed = false;
    const auto host = Window::open(updater_host_layout([&] {
        platform::ui::post_to_window_thread([&] {
            ASSERT_TRUE(
                platform::ui::run_events_until([&] { return wizard.network_tests_done() > 0; }));
            wizard_closed = wizard.window()->request_close();
        });
        wizard.run(server.url("/svc/gengxin/"));
    }));
    ASSERT_TRUE(host);
    EXPECT_TRUE(wizard_closed);
    EXPECT_TRUE(host->is_open());
    EXPECT_TRUE(host->visible());
    EXPECT_EQ(host->caption(), "在线更新"_gbk);
    EXPECT_TRUE(host->push_button("按钮1"_gbk).valid());
    save_screenshot(*host, "wizard_6_host_window");
    EXPECT_TRUE(end_codes.empty());
    EXPECT_FALSE(fs::exists(root + "/started"));
    EXPECT_TRUE(server.requests().empty());
    host->close();
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

// "取消" while a block is awaited from a service that holds its answer back:
// the window's events run meanwhile, so the click ends the updater at once,
// its request aborted and Pictrawl started; the close box still waits.
TEST_F(UpdateWizardTest, CancelWhileABlockIsAwaitedEndsTheUpdater) {
    overrides["update.zip"] = Reply::stall();
    bool clicked = false;
    bool clicked_while_awaited = false;
    // Should no event run while the answer is held back, the service lets go
    // after a bound only a hang reaches.
    auto watchdog = std::make_unique<updater_test::StallWatchdog>(server, 20s);
    run_wizard([&](Window& w) {
        click(w, names::next_button());
        ASSERT_EQ(wizard_->state(), WizardState::files_listed);
        w.start_timer("cancel", 1ms, [&](Window& window) {
            const auto requests = server.requests();
            if (clicked || std::none_of(requests.begin(), requests.end(), [](const auto& r) {
                    return r.path.ends_with("/update.zip");
                })) {
                return;
            }
            clicked_while_awaited =
                objects_->update_downloader->busy() && server.stalls_ended_by_client() == 0;
            EXPECT_FALSE(window.request_close());
            click(window, names::cancel_button());
            clicked = true;
        });
        click(w, names::next_button());
        w.stop_timer("cancel");
        EXPECT_EQ(error_text(w), "");
    });
    watchdog.reset();
    EXPECT_TRUE(clicked_while_awaited);
    EXPECT_EQ(end_codes, std::vector<int>{0});
    EXPECT_TRUE(test_support::wait_for([&] { return fs::exists(root + "/started"); }));
    EXPECT_TRUE(test_support::wait_for([&] { return server.stalls_ended_by_client() == 1; }));
    EXPECT_EQ(program_files(), originals);
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

// Pixels of `area` that differ between two pictures of one window.
int differing_pixels(const platform::ui::Picture& a, const platform::ui::Picture& b,
                     const platform::ui::Rect& area) {
    int differing = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x)
            differing += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
    }
    return differing;
}

// The first instruction can be read, with the network and without it: its
// text shows in the window's picture where the bar's place overlaps it (no
// empty bar box lies over it), and both keep their places.
TEST_F(UpdateWizardTest, TheFirstInstructionCanBeRead) {
    const auto check_readable = [&](Window& w, const std::string& expected) {
        const auto guidance = w.label(names::guidance_label());
        EXPECT_EQ(guidance.text(), expected);
        EXPECT_EQ(guidance.bounds(), (platform::ui::Rect{116, 217, 291, 24}));
        EXPECT_EQ(w.control(names::overall_canvas()).bounds(),
                  (platform::ui::Rect{112, 219, 297, 20}));
        const platform::ui::Picture with_text = w.capture();
        guidance.set_text("");
        const platform::ui::Picture without_text = w.capture();
        guidance.set_text(expected);
        EXPECT_GT(differing_pixels(with_text, without_text, {116, 219, 291, 20}), 0);
    };
    run_wizard([&](Window& w) { check_readable(w, "点击下一步将开始查询可用的更新。"_gbk); });
    sandbox.write_settings({"service_base_address=" + server.url("/svc/"),
                            "network_test_host=no-such-host.invalid",
                            "network_test_timeout_ms=500"});
    run_wizard([&](Window& w) { check_readable(w, "点击取消将退出在线升级。"_gbk); });
}

}  // namespace
}  // namespace updater
