/*
 * Implements the two sides declared in the header. One side hands the URL, the local file and a 20
 * KiB block size to updater::ResumableDownloader. The other loops ranged GETs on a single libcurl
 * easy handle, appending each body to a file opened for append. Each side returns true only when
 * the whole transfer succeeded.
 */
#include "bench/updater_download_sides.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "updater/resumable_downloader.h"

namespace updater_bench {

bool download_with_ours(const std::string& url, const std::string& local) {
    updater::ResumableDownloader downloader;
    if (!downloader.initialise(nullptr, nullptr) || !downloader.set_local_file(local))
        return false;
    downloader.set_address(url, "");
    // kBlockBytes / 1024 passes 20, so this side asks for the same 20 KiB blocks as the curl loop.
    downloader.set_block_size(kBlockBytes / 1024);
    return downloader.download_file();
}

bool download_with_curl_loop(const std::string& url, const std::string& local, std::int64_t total) {
    // O_APPEND puts each block at the end of the file, so blocks must arrive in order; a leftover
    // file would be appended to, which is why the bench removes it before each run.
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty proxy string makes libcurl use no proxy, even when the environment names one.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t size, size_t count, void* user) -> size_t {
            const int out = *static_cast<int*>(user);
            // A short write returns 0, which libcurl treats as a write error; the transfer then
            // fails and ok turns false.
            return ::write(out, data, size * count) == static_cast<ssize_t>(size * count)
                       ? size * count
                       : 0;
        });
    bool ok = true;
    // Ranges are inclusive. For 50 MiB (52,428,800 bytes) this gives 2,560 requests, from 0-20479
    // to 52408320-52428799, and the loop stops at the first failure.
    for (std::int64_t start = 0; ok && start < total; start += kBlockBytes) {
        const std::string range =
            std::to_string(start) + "-" + std::to_string(start + kBlockBytes - 1);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        long status = 0;
        // Only a 206 counts, since a 200 would mean the server ignored the range and sent the
        // whole file.
        ok = curl_easy_perform(curl) == CURLE_OK &&
             curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 206;
    }
    curl_easy_cleanup(curl);
    ::close(fd);
    return ok;
}

}  // namespace updater_bench
