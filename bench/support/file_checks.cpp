/*
 * Compares a file with an expected text or with another file, reading 1 MiB pieces so memory stays
 * bounded. Both checks use first_difference for the offset inside a piece where the two views
 * part; adding the bytes already read gives the reported position. An empty result means a match.
 */
#include "bench/support/file_checks.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace bench_support {

namespace {

constexpr std::size_t kPiece = 1 << 20;

// The first byte at which `got` and `want` differ; their common length when
// one is a prefix of the other.
std::size_t first_difference(std::string_view got, std::string_view want) {
    const auto n = std::min(got.size(), want.size());
    return static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), want.begin())
            .first -
        got.begin());
}

}  // namespace

std::string check_file_holds(const std::string& path, std::string_view expected) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return path + ": missing";
    std::vector<char> piece(kPiece);
    std::size_t at = 0;
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = std::string_view(piece.data(), static_cast<std::size_t>(in.gcount()));
        // Past the end of expected the slice is empty, so a longer file is reported at its first
        // extra byte, expected.size().
        const auto want = expected.substr(std::min(at, expected.size()), got.size());
        if (const std::size_t same = first_difference(got, want); same < got.size())
            return path + ": differs at byte " + std::to_string(at + same);
        at += got.size();
    }
    // Reached only when every piece matched, so a file that is a proper prefix of expected is
    // caught here by its size.
    if (at != expected.size())
        return path + ": " + std::to_string(at) + " bytes, expected " +
               std::to_string(expected.size());
    return {};
}

std::string check_same_file(const std::string& path, const std::string& reference) {
    std::ifstream in(path, std::ios::binary);
    std::ifstream ref(reference, std::ios::binary);
    if (!in)
        return path + ": missing";
    if (!ref)
        return reference + ": missing";
    std::vector<char> a(kPiece), b(kPiece);
    for (std::size_t at = 0;; at += kPiece) {
        in.read(a.data(), static_cast<std::streamsize>(kPiece));
        ref.read(b.data(), static_cast<std::streamsize>(kPiece));
        const auto got = std::string_view(a.data(), static_cast<std::size_t>(in.gcount()));
        const auto want = std::string_view(b.data(), static_cast<std::size_t>(ref.gcount()));
        if (const std::size_t same = first_difference(got, want);
            same < got.size() || got.size() != want.size()) {
            return path + ": differs from " + reference + " at byte " + std::to_string(at + same);
        }
        // Equal sizes were checked above, so a short or empty piece means both files ended
        // together; files whose size is a multiple of kPiece end on the next, empty read.
        if (got.size() < kPiece)
            return {};
    }
}

}  // namespace bench_support
