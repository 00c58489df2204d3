/*
 * Tests the download task's state: it starts empty, and its picture and page lists keep insertion
 * order while matching addresses with ASCII case folded. A stop request sets the task flag and
 * every run begun and not yet ended; begin_run clears only the flag and end_run stops reaching
 * that run. A final test appends from four threads at once and expects each address listed once.
 */
#include "downloader/download_task.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace downloader {
namespace {

using Texts = std::vector<std::string>;

TEST(DownloadTaskTest, StartsEmpty) {
    const DownloadTask task;
    EXPECT_EQ(task.task_name(), "");
    EXPECT_EQ(task.task_folder(), "");
    EXPECT_EQ(task.start_host(), "");
    EXPECT_EQ(task.start_address(), "");
    EXPECT_TRUE(task.visited_pages().empty());
    EXPECT_TRUE(task.picture_list().empty());
    EXPECT_EQ(task.stop_flag(), 0);
    EXPECT_EQ(task.picture_count(), 0);
    EXPECT_EQ(task.row_counter(), 0);
}

TEST(DownloadTaskTest, ListsKeepTheirOrderAndMatchWithoutRegardToCase) {
    DownloadTask task;
    EXPECT_TRUE(task.append_picture_if_new("http://h/A.jpg"));
    // Folding covers the whole address, host included, so this spelling counts as a duplicate and
    // the first spelling is kept.
    EXPECT_FALSE(task.append_picture_if_new("http://H/a.JPG"));
    EXPECT_TRUE(task.append_picture_if_new("http://h/b.jpg"));
    EXPECT_EQ(task.picture_list(), (Texts{"http://h/A.jpg", "http://h/b.jpg"}));
    EXPECT_EQ(task.picture_count(), 2);
    EXPECT_TRUE(task.is_picture_listed("HTTP://H/A.JPG"));
    EXPECT_FALSE(task.is_picture_listed("http://h/c.jpg"));
    EXPECT_EQ(task.picture_at(1), "http://h/b.jpg");

    // The start page of a crawl is appended even when it is there already.
    task.append_visited_page("http://h/");
    task.append_visited_page("http://h/");
    EXPECT_FALSE(task.append_page_if_not_visited("HTTP://H/"));
    EXPECT_TRUE(task.append_page_if_not_visited("http://h/x.html"));
    EXPECT_EQ(task.visited_pages(), (Texts{"http://h/", "http://h/", "http://h/x.html"}));
    EXPECT_TRUE(task.is_page_visited("http://h/X.HTML"));
    // Only ASCII letters fold: the trail byte "Z" of a GBK character stays.
    task.append_visited_page("http://h/\x81Z");
    EXPECT_FALSE(task.is_page_visited("http://h/\x81z"));
}

TEST(DownloadTaskTest, StopRequestsReachEveryRunButStartsAndEndsOnlyTheFlag) {
    DownloadTask task;
    request_stop(task);
    EXPECT_EQ(task.stop_flag(), 1);

    // begin_run clears the task flag set above and returns a fresh token that is not set.
    const auto first = task.begin_run();
    EXPECT_EQ(task.stop_flag(), 0);
    EXPECT_FALSE(first->is_set());
    request_stop(task);
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_TRUE(first->is_set());

    const auto second = task.begin_run();
    EXPECT_EQ(task.stop_flag(), 0);
    EXPECT_TRUE(first->is_set()) << "a new run does not take back the stop of another";
    EXPECT_FALSE(second->is_set());

    const auto third = task.begin_run();
    // Ending a run with true sets the task flag but leaves the other live run's token alone.
    task.end_run(third, true);
    EXPECT_EQ(task.stop_flag(), 1);
    EXPECT_FALSE(second->is_set()) << "a completed run does not stop another";

    // Ending with false leaves the flag as it is and deregisters the run, so later stop requests
    // skip it.
    task.end_run(second, false);
    request_stop(task);
    EXPECT_FALSE(second->is_set()) << "an ended run is no longer reached";
}

TEST(DownloadTaskTest, ConcurrentAppendsListEachAddressOnce) {
    DownloadTask task;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&task, t] {
            for (int i = 0; i < 500; ++i) {
                // Address numbers are i + 100t. Thread 0 covers 0..499 and thread 3 covers
                // 300..799, so the four threads overlap and together produce 800 distinct
                // addresses.
                const std::string address = "http://h/" + std::to_string(i + t * 100) + ".jpg";
                if (task.append_picture_if_new(address))
                    task.advance_row_counter();
                task.append_page_if_not_visited(address + ".html");
                // Stop requests run alongside the appends; the lists must come out the same
                // regardless.
                if (i % 50 == 0)
                    request_stop(task);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto pictures = task.picture_list();
    EXPECT_EQ(pictures.size(), 800u);
    EXPECT_EQ(std::set<std::string>(pictures.begin(), pictures.end()).size(), 800u);
    EXPECT_EQ(task.picture_count(), 800);
    EXPECT_EQ(task.row_counter(), 800);
    EXPECT_EQ(task.visited_pages().size(), 800u);
}

}  // namespace
}  // namespace downloader
