#include "updater/install_transaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using updater_test::file_bytes;
using updater_test::file_mode;

// A program folder with three installed files and an up.dat, and the
// unpacked new versions (two replace, one is new) in the working folder.
class InstallTransactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::canonical(sandbox.path()).string();
        fs::create_directories(root + "/sub");
        fs::create_directories(work());
        old_set = {
            {"/Pictrawl", "old program"}, {"/sub/data.txt", "old data"}, {"/up.dat", "old list"}};
        new_set = {{"/Pictrawl", "new program!"},
                   {"/sub/data.txt", "new data"},
                   {"/sub/fresh.bin", "fresh file"},
                   {"/up.dat", "new list"}};
        reset();
    }
    // The old set installed, the new one unpacked.
    void reset() {
        for (const auto& [path, content] : old_set)
            test_support::write_whole_file(root + path, content);
        fs::remove(root + "/sub/fresh.bin");
        fs::permissions(root + "/Pictrawl", fs::perms(0750));
        fs::permissions(root + "/sub/data.txt", fs::perms(0604));
        stage_sources();
    }
    std::string work() const { return root + "/update.work"; }

    void stage_sources() {
        items.clear();
        const struct {
            const char* name;
            const char* folder;
            bool executable;
        } plan[] = {{"Pictrawl", "", false},
                    {"data.txt", "/sub", true},
                    {"fresh.bin", "/sub", true},
                    {"up.dat", "", false}};
        for (const auto& p : plan) {
            const std::string source = work() + "/" + p.name + ".unpacked";
            test_support::write_whole_file(source,
                                           new_set.at(std::string(p.folder) + "/" + p.name));
            items.push_back({p.name, source, {root + p.folder, p.name}, p.executable});
        }
    }

    // The program folder's files (without the working folder).
    std::map<std::string, std::string> program_files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string path = entry.path().string().substr(root.size());
            if (path.rfind("/update.work", 0) == 0 || !entry.is_regular_file())
                continue;
            files[path] = file_bytes(entry.path().string());
        }
        return files;
    }

    test_support::Sandbox sandbox;
    std::string root;
    std::map<std::string, std::string> old_set;
    std::map<std::string, std::string> new_set;
    std::vector<InstallItem> items;
};

TEST_F(InstallTransactionTest, InstallsEveryFileKeepingModes) {
    const InstallOutcome outcome = install_files(items, work());
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(program_files(), new_set);
    // A replaced file keeps its mode; a new one takes 0755 or 0644 by its entry.
    EXPECT_EQ(file_mode(root + "/Pictrawl"), 0750u);
    EXPECT_EQ(file_mode(root + "/sub/data.txt"), 0604u);
    EXPECT_EQ(file_mode(root + "/sub/fresh.bin"), 0755u);
    EXPECT_TRUE(recover_interrupted_install(work()));
    EXPECT_EQ(program_files(), new_set);
}

TEST_F(InstallTransactionTest, AFailureAtAnyStepLeavesEveryOriginal) {
    const char* steps[] = {"journal", "stage", "aside", "rename-in", "commit"};
    for (const char* step : steps) {
        for (std::size_t at = 0; at < items.size(); ++at) {
            reset();
            bool injected = false;
            const InstallOutcome outcome =
                install_files(items, work(), [&](std::string_view s, std::size_t item) {
                    if (s == step && item == at && !injected) {
                        injected = true;
                        return false;
                    }
                    return true;
                });
            if (!injected)
                continue;  // the step has no item of that number
            EXPECT_FALSE(outcome.ok) << step << " " << at;
            EXPECT_EQ(program_files(), old_set) << step << " " << at;
            EXPECT_EQ(file_mode(root + "/Pictrawl"), 0750u) << step << " " << at;
            if (std::string_view(step) == "stage" || std::string_view(step) == "aside" ||
                std::string_view(step) == "rename-in") {
                EXPECT_EQ(outcome.failed_item, at) << step;
            }
            EXPECT_FALSE(fs::exists(work() + "/install:journal")) << step << " " << at;
        }
    }
}

// Two items for one file, by one path or through a link to it: refused
// before anything changes, the later item named; every old file stays.
TEST_F(InstallTransactionTest, TwoItemsForOneFileAreRefusedBeforeAnyChange) {
    fs::create_symlink(root + "/sub", root + "/linked");
    for (const char* folder : {"/sub", "/linked"}) {
        SCOPED_TRACE(folder);
        reset();
        const std::string source = work() + "/data2.unpacked";
        test_support::write_whole_file(source, "second data");
        std::vector<InstallItem> twice = items;
        twice.insert(twice.begin() + 2, {"data2.txt", source, {root + folder, "data.txt"}, false});
        const InstallOutcome outcome = install_files(twice, work());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.failed_item, 2u);
        EXPECT_EQ(program_files(), old_set);
        EXPECT_FALSE(fs::exists(work() + "/install:journal"));
        EXPECT_TRUE(recover_interrupted_install(work()));
        EXPECT_EQ(program_files(), old_set);
    }
}

// The updater killed (kill -9) before any one step: the next run's recovery
// finds the old set or the new one, complete, and nothing of ours beside it.
TEST_F(InstallTransactionTest, RecoveryAfterAKillAtAnyPoint) {
    bool finished = false;
    for (int kill_at = 0; !finished && kill_at < 100; ++kill_at) {
        reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int step = 0;
            const InstallOutcome outcome =
                install_files(items, work(), [&](std::string_view, std::size_t) {
                    if (step++ == kill_at)
                        ::raise(SIGKILL);
                    return true;
                });
            ::_exit(outcome.ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }

        EXPECT_TRUE(recover_interrupted_install(work())) << kill_at;
        const auto now = program_files();
        EXPECT_TRUE(now == old_set || now == new_set) << "killed before step " << kill_at;
        EXPECT_EQ(file_mode(root + "/Pictrawl"), 0750u) << kill_at;
        EXPECT_FALSE(fs::exists(work() + "/install:journal")) << kill_at;
        if (kill_at <= 1) {
            EXPECT_EQ(now, old_set) << "nothing was renamed yet at step " << kill_at;
        }
    }
    EXPECT_TRUE(finished) << "the install never ran to its end";
}

}  // namespace
}  // namespace updater
