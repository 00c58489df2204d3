#include "updater/install_transaction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/hex_text.h"
#include "tests/support/sandbox.h"
#include "tests/updater/update_test_support.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using updater_test::file_bytes;
using updater_test::file_mode;

// The plain files below a folder (links not followed), by their paths
// relative to it.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files[entry.path().string().substr(folder.size())] = file_bytes(entry.path().string());
    }
    return files;
}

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

    // Runs the install in a child process, whose probe may kill it (raise
    // SIGKILL); its exit code, or nullopt when it was killed.
    std::optional<int> install_in_child(const InstallProbe& probe) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return std::nullopt;
        }
        if (child == 0) {
            const InstallOutcome outcome = install_files(items, work(), probe);
            ::_exit(outcome.ok ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (!WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }

    // The program folder's files (without the working folder).
    std::map<std::string, std::string> program_files() const {
        std::map<std::string, std::string> files = files_below(root);
        std::erase_if(files,
                      [](const auto& file) { return file.first.starts_with("/update.work"); });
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
    const char* steps[] = {"journal", "stage", "prepare", "aside", "rename-in", "commit"};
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
        int step = 0;
        const std::optional<int> exit_code = install_in_child([&](std::string_view, std::size_t) {
            if (step++ == kill_at)
                ::raise(SIGKILL);
            return true;
        });
        finished = exit_code.has_value();
        if (finished) {
            EXPECT_EQ(*exit_code, 0);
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

// A file of an aside name that the install did not put there is never
// restored over the current file nor removed: the install refuses before
// its journal when such a file is in its way, and recovery puts back or
// removes only what the install moved aside itself.
TEST_F(InstallTransactionTest, AForeignAsideFileIsNeverRestoredNorRemoved) {
    test_support::write_whole_file(root + "/sub/data.txt:pictrawl-old", "stale data");
    std::vector<std::string> steps;
    const InstallOutcome refused =
        install_files(items, work(), [&](std::string_view step, std::size_t) {
            steps.emplace_back(step);
            return true;
        });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failed_item, 1u);
    EXPECT_NE(refused.message.find("data.txt:pictrawl-old"), std::string::npos) << refused.message;
    EXPECT_TRUE(steps.empty()) << steps.front();
    fs::remove(root + "/sub/data.txt:pictrawl-old");
    EXPECT_EQ(program_files(), old_set);

    const struct {
        const char* what;
        const char* foreign;  // below the program folder
        bool before_install;  // else it appears just before the kill
        const char* kill_step;
        std::size_t kill_item;
        bool installed;
    } cases[] = {
        {"in the way before the install", "/sub/data.txt:pictrawl-old", true, "stage", 2, false},
        {"put there while staging", "/sub/data.txt:pictrawl-old", false, "stage", 2, false},
        {"beside a new file, killed after the commit", "/sub/fresh.bin:pictrawl-old", true,
         "drop-old", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const std::string foreign = root + c.foreign;
        if (c.before_install)
            test_support::write_whole_file(foreign, "foreign");
        (void)install_in_child([&](std::string_view step, std::size_t item) {
            if (step == c.kill_step && item == c.kill_item) {
                test_support::write_whole_file(foreign, "foreign");
                ::raise(SIGKILL);
            }
            return true;
        });
        EXPECT_TRUE(recover_interrupted_install(work()));
        auto expected = c.installed ? new_set : old_set;
        expected[c.foreign] = "foreign";
        EXPECT_EQ(program_files(), expected);
        fs::remove(foreign);
    }
}

// Recovery removes the temporary file a write of its journal left behind,
// with or without a journal beside it.
TEST_F(InstallTransactionTest, RecoveryRemovesALeftoverJournalTemporary) {
    for (const bool with_journal : {false, true}) {
        SCOPED_TRACE(with_journal ? "with a committed journal" : "alone");
        reset();
        if (with_journal) {
            (void)install_in_child([](std::string_view step, std::size_t) {
                if (step == "drop-old")
                    ::raise(SIGKILL);
                return true;
            });
            ASSERT_TRUE(fs::exists(work() + "/install:journal"));
        }
        test_support::write_whole_file(work() + "/install:journal.tmp", "pictrawl-inst");
        EXPECT_TRUE(recover_interrupted_install(work()));
        EXPECT_FALSE(fs::exists(work() + "/install:journal.tmp"));
        EXPECT_FALSE(fs::exists(work() + "/install:journal"));
        EXPECT_EQ(program_files(), with_journal ? new_set : old_set);
    }
}

// Journals the install never writes, planted in the working folder.
class ForeignJournalTest : public InstallTransactionTest {
  protected:
    void SetUp() override {
        InstallTransactionTest::SetUp();
        outside = root + "-outside";
        fs::create_directories(outside);
    }
    void TearDown() override { fs::remove_all(outside); }

    struct Line {
        bool had_old;
        std::string destination;
        std::string staged;
        std::string aside;
    };
    static Line line_for(const std::string& destination) {
        return {true, destination, destination + ":pictrawl-new", destination + ":pictrawl-old"};
    }
    void write_journal(std::string_view state, const std::vector<Line>& lines) const {
        std::string text = "pictrawl-install 1\n" + std::string(state) + "\n";
        const auto hex = [](const std::string& path) {
            return platform::hex_text(path, platform::HexCase::lower);
        };
        for (const Line& line : lines) {
            text += std::string(line.had_old ? "1 " : "0 ") + hex(line.destination) + " " +
                    hex(line.staged) + " " + hex(line.aside) + "\n";
        }
        test_support::write_whole_file(work() + "/install:journal", text);
    }

    std::string outside;
};

// A journal naming a place outside the program folder (by its path, through
// a link or by ".."), names beside a destination that are not its own, a
// zero byte (which would cut a path short), or a state of no install: the
// whole journal is refused before any entry is acted on. Nothing is renamed
// or removed, inside the program folder or outside it; the journal is kept
// and a line goes to stderr.
TEST_F(ForeignJournalTest, RecoveryRefusesAJournalTheInstallCouldNotHaveWritten) {
    fs::create_directory_symlink(outside, root + "/out");
    const std::string victim = outside + "/victim";
    const std::string program = root + "/Pictrawl";
    const struct {
        const char* what;
        const char* state;
        std::vector<Line> lines;
    } cases[] = {
        {"a destination outside, not committed", "prepared", {line_for(victim)}},
        {"a destination outside, committed", "committed", {line_for(victim)}},
        {"a destination through a link out", "prepared", {line_for(root + "/out/victim")}},
        {"a destination reached by ..",
         "prepared",
         {line_for(root + "/sub/../../" + fs::path(outside).filename().string() + "/victim")}},
        {"an aside that is not the destination's",
         "committed",
         {{true, program, program + ":pictrawl-new", victim}}},
        {"a staged name that is not the destination's",
         "committed",
         {{true, program, victim, program + ":pictrawl-old"}}},
        {"a zero byte in the destination",
         "committed",
         {line_for(program + std::string(64, '\0'))}},
        {"a sound entry before one outside", "committed", {line_for(program), line_for(victim)}},
        {"a state of no install", "undone", {line_for(program)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        for (const char* planted : {"", ":pictrawl-new", ":pictrawl-old"}) {
            test_support::write_whole_file(victim + planted, std::string("victim") + planted);
            if (*planted != '\0')
                test_support::write_whole_file(program + planted, planted);
        }
        write_journal(c.state, c.lines);
        const std::string journal = file_bytes(work() + "/install:journal");
        const auto inside_before = program_files();
        const auto outside_before = files_below(outside);

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(recover_interrupted_install(work()));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("install:journal"), std::string::npos) << err;
        EXPECT_EQ(file_bytes(work() + "/install:journal"), journal);
        EXPECT_EQ(program_files(), inside_before);
        EXPECT_EQ(files_below(outside), outside_before);
    }
}

}  // namespace
}  // namespace updater
