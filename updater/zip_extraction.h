#pragma once
// Unpacking the update archives (minizip). Only the entries the caller
// expects are taken, each under its bare name, straight into one folder:
//  - an entry whose name holds "/", "\", ":" or is "." or "..", an entry that
//    is a folder, a link or a device (by its Unix mode or DOS attributes),
//    and an encrypted entry refuse the whole archive (Errc::refused);
//  - an expected entry larger than its cap, by its header or by what it
//    unpacks to, fails with Errc::too_large; a CRC mismatch with Errc::io;
//  - an expected entry that is missing fails with Errc::not_found;
//  - other entries are passed over.
// Each file is written to a temporary file in the folder and renamed over
// its name only once it is complete and its CRC checked; on any failure the
// files this call unpacked are removed again.
//
// Entry names are compared as GBK bytes; a name flagged UTF-8 in the
// archive is converted to GBK first.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace updater {

// More entries than this refuse the archive: an update archive holds one or two.
inline constexpr std::size_t kMaxArchiveEntries = 4096;

// The most a zip archive holding one entry of `content_bytes` bytes needs:
// the bytes themselves, 1/256 more for compression that does not pay
// (deflate's worst case adds 5 bytes per stored block of 16 KiB or more),
// and 512 KiB for the headers (the local and central headers with a name
// and extra fields of up to 64 KiB each, a file comment and an archive
// comment of up to 64 KiB each, the zip64 records). Saturates at the
// largest value.
std::uint64_t zip_size_bound(std::uint64_t content_bytes);

struct ExpectedEntry {
    std::string name;        // GBK, bare
    std::uint64_t size_cap;  // largest unpacked size accepted
};

struct UnpackedFile {
    std::string name;  // GBK, as expected
    std::string path;  // native path of the unpacked file
    std::uint64_t size = 0;
    // The entry's Unix mode marks it executable (user, group or other).
    bool executable = false;
    // Lower-case hex SHA-256 of the unpacked bytes, taken as they were written.
    std::string sha256;
};

// Unpacks the expected entries of `archive` into `folder` (system paths),
// in the order of `expected`. `between` runs after each piece written
// (the window thread lets its events run there).
platform::Result<std::vector<UnpackedFile>> unpack_expected_entries(
    std::string_view archive, std::string_view folder, const std::vector<ExpectedEntry>& expected,
    const std::function<void()>& between = {});

}  // namespace updater
