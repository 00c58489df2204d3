#pragma once
// The two sides of the updater's download benchmarks, shared by the bench
// and by the probe program that runs one of them in a fresh process: the
// same ranged GETs of 20 KiB blocks, each answer appended to the local file.

#include <cstdint>
#include <string>

namespace updater_bench {

constexpr std::int64_t kBlockBytes = 20 * 1024;

// Ours: a ResumableDownloader with a block size of 20 KiB, as the updater
// fetches an archive. True when the whole file arrived.
bool download_with_ours(const std::string& url, const std::string& local);

// The peer: the same ranged GETs made the way a libcurl user makes them, one
// easy handle (one kept-alive connection), each block appended to the file;
// `total` is the file's size. True when every block came as a 206.
bool download_with_curl_loop(const std::string& url, const std::string& local, std::int64_t total);

}  // namespace updater_bench
