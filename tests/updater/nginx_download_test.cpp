// The downloader against a real web server: nginx on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/text.h"
#include "tests/support/nginx_server.h"
#include "tests/support/sandbox.h"
#include "updater/resumable_downloader.h"

namespace updater {
namespace {

using namespace platform::literals;

TEST(NginxDownload, FiftyMegabytesInBlocksThenAResumeFromAnOddLength) {
    test_support::Sandbox sandbox;
    // 50 MiB is 52,428,800 bytes, exactly 2560 blocks of 20480 bytes, so the first run makes kSize
    // / 20480 requests.
    constexpr std::int64_t kSize = 50LL << 20;
    // An odd length that is not a whole number of blocks, so the resume must start in the middle
    // of a block.
    constexpr std::int64_t kCut = 12345679;
    std::string remote(static_cast<std::size_t>(kSize), '\0');
    for (std::int64_t i = 0; i < kSize; ++i)
        remote[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    test_support::write_whole_file(sandbox.file("www/big.zip"), remote);

    std::string why;
    const auto nginx = test_support::NginxServer::start(sandbox.file("www"), why);
    // Skips rather than fails where nginx cannot run.
    if (!nginx)
        GTEST_SKIP() << "nginx cannot be started here: " << why;

    ResumableDownloader downloader;
    int last_percent = -1;
    std::string outcome;
    ASSERT_TRUE(downloader.initialise(
        [&](const std::string&, std::int64_t total, int, int percent) {
            EXPECT_EQ(total, kSize);
            EXPECT_GE(percent, last_percent);
            last_percent = percent;
        },
        [&](const std::string&, int, const std::string& text, int) { outcome = text; }));
    const std::string local = sandbox.file("big.zip");
    ASSERT_TRUE(downloader.set_local_file(local));
    downloader.set_address(nginx->url("/big.zip"), "");
    // A size of 20 means 20 KiB ranges, as the first Range "bytes=0-20479" shows.
    downloader.set_block_size(20);

    EXPECT_TRUE(downloader.download_file());
    EXPECT_EQ(outcome, "下载完毕"_gbk);
    EXPECT_EQ(last_percent, 100);
    EXPECT_TRUE(test_support::read_whole_file(local) == remote) << "the copy differs";
    const auto first = nginx->ranges();
    ASSERT_EQ(first.size(), static_cast<std::size_t>(kSize / 20480));
    EXPECT_EQ(first.front(), "bytes=0-20479");

    // Cuts the finished copy back to kCut bytes, so the second download_file must resume from
    // there.
    ASSERT_EQ(::truncate(local.c_str(), kCut), 0);
    last_percent = -1;
    EXPECT_TRUE(downloader.download_file());
    EXPECT_EQ(outcome, "下载完毕"_gbk);
    EXPECT_TRUE(test_support::read_whole_file(local) == remote) << "the resumed copy differs";
    const auto all = nginx->ranges();
    ASSERT_GT(all.size(), first.size());
    // The resume asks from the local length: 12345679 + 20479 = 12366158.
    EXPECT_EQ(all[first.size()], "bytes=12345679-12366158");
    // 52428800 - 12345679 = 40083121 bytes remain, which is 1957 full blocks plus 3761 bytes, so
    // 1958 requests.
    EXPECT_EQ(all.size() - first.size(), static_cast<std::size_t>((kSize - kCut + 20479) / 20480));
}

}  // namespace
}  // namespace updater
