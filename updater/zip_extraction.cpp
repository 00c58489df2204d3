/*
 * Unpacks only the named entries of an update archive into one folder, after checking the name and
 * type of every entry it holds. unpack_expected_entries walks the archive's directory with minizip
 * and refuses the whole archive through refusal_of on any bad entry. It matches the remaining
 * entries against the expected list and hands each match to unpack_current, which streams it into
 * a temporary file, hashing as it goes, and renames the file into place once it is complete. The
 * `fail` lambda removes every file this call has already unpacked. zip_size_bound stands apart and
 * gives the largest size accepted for an archive holding one entry.
 */
#include "updater/zip_extraction.h"

#include <limits>
#include <memory>

#include <minizip/unzip.h>

#include "platform/file_steps.h"
#include "platform/files.h"
#include "platform/text.h"
#include "updater/sha256_digest.h"

namespace updater {
namespace {

using platform::Errc;
using platform::Status;

// Bits of the entry's general-purpose flag: bit 0 marks encryption, bit 11 a UTF-8 name.
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// The high byte of "version made by" names the host system, and 3 means Unix. Otherwise the low
// byte of the external attributes holds DOS attributes, where 0x10 marks a folder.
constexpr unsigned kHostUnix = 3;
constexpr unsigned long kDosDirectory = 0x10;
// The type bits of a Unix mode (in the high half of the external
// attributes), and the type of a plain file.
constexpr unsigned long kUnixTypeMask = 0170000;
constexpr unsigned long kUnixRegular = 0100000;
// Longest entry name read; longer names are refused.
constexpr std::size_t kMaxEntryName = 1024;

// Deleter for the unique_ptr, so the archive is closed on every return path, the failures
// included.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// The refusal rule for one entry; empty when it may be looked at.
std::string refusal_of(const std::string& name, const unz_file_info64& info) {
    // Applied to every entry, expected or not, so one bad entry anywhere refuses the whole
    // archive.
    if (name.empty() || name == "." || name == "..")
        return "an empty, . or .. name";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':' || platform::is_control_byte(c))
            return "a name with a separator, a drive or a control byte";
    }
    if (info.flag & kFlagEncrypted)
        return "an encrypted entry";
    // A Unix type of 0 (no type bits) passes as a plain file. For example, mode 0100755 gives type
    // 0100000 and passes, while a link's mode 0120777 gives 0120000 and is refused.
    if ((info.version >> 8) == kHostUnix) {
        const unsigned long type = (info.external_fa >> 16) & kUnixTypeMask;
        if (type != 0 && type != kUnixRegular)
            return "a folder, link or device entry";
    } else if (info.external_fa & kDosDirectory) {
        return "a folder entry";
    }
    return {};
}

// True when any execute bit (0111) is set. Mode 0100755 gives 0111 and so true; mode 0100644 gives
// 0 and so false.
bool executable_mode(const unz_file_info64& info) {
    return (info.version >> 8) == kHostUnix && ((info.external_fa >> 16) & 0111) != 0;
}

// Unpacks the current entry into a temporary file in `folder`, then renames
// it to `target`.
Status unpack_current(unzFile zip, const std::string& folder, const std::string& target,
                      std::uint64_t cap, std::uint64_t& size, std::string& sha256,
                      const std::function<void()>& between) {
    // The temporary file sits in the target's own folder, so the final rename stays within one
    // folder.
    auto created = platform::NewFile::create_in(folder);
    if (!created)
        return {Errc::io, "cannot create a file in " + folder + ": " + created.status().message()};
    platform::NewFile& file = *created;

    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return {Errc::io, "cannot open the entry " + target};
    std::unique_ptr<char[]> buffer(new char[1u << 16]);
    Sha256Digest digest;
    size = 0;
    Status failure;
    for (;;) {
        // minizip returns a negative value on error, 0 at the end of the entry, and otherwise the
        // bytes read (at most 64 KiB).
        const int n = unzReadCurrentFile(zip, buffer.get(), 1u << 16);
        if (n < 0) {
            failure = {Errc::io, "the entry " + target + " cannot be unpacked"};
            break;
        }
        if (n == 0)
            break;
        size += static_cast<std::uint64_t>(n);
        // The cap is checked against the bytes actually produced, whatever the header claims, and
        // the piece that crosses it is never written.
        if (size > cap) {
            failure = {Errc::too_large, "the entry " + target + " unpacks to more than " +
                                            std::to_string(cap) + " bytes"};
            break;
        }
        const std::span<const std::uint8_t> piece(
            reinterpret_cast<const std::uint8_t*>(buffer.get()), static_cast<std::size_t>(n));
        if (const Status written = file.write(piece); !written) {
            failure = {Errc::io, "cannot write " + file.path() + ": " + written.message()};
            break;
        }
        // The hash covers exactly the bytes written to the file.
        digest.update(buffer.get(), static_cast<std::size_t>(n));
        if (between)
            between();
    }
    // Reports a CRC mismatch once the whole entry was read.
    const int closed = unzCloseCurrentFile(zip);
    // Any failure met while reading takes precedence over what closing the entry reported.
    if (!failure.ok())
        return failure;
    if (closed == UNZ_CRCERROR)
        return {Errc::io, "the entry " + target + " fails its CRC"};
    if (closed != UNZ_OK)
        return {Errc::io, "the entry " + target + " cannot be unpacked"};
    sha256 = digest.finish_hex();
    if (sha256.empty())
        return {Errc::io, "no SHA-256 of " + target};
    // Closed with mode 0600 before the rename, so `target` only ever names a complete file.
    if (const Status written = file.close(0600); !written)
        return {Errc::io, "cannot write " + file.path() + ": " + written.message()};
    if (const Status renamed = file.rename_to(target); !renamed)
        return {Errc::io, "cannot create " + target + ": " + renamed.message()};
    return {};
}

}  // namespace

// Example: 1 MiB of content (1048576) gives growth 4096 + 524288, for a bound of 1576960. The
// comparison saturates instead of wrapping.
std::uint64_t zip_size_bound(std::uint64_t content_bytes) {
    constexpr std::uint64_t kHeaders = 512u << 10;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t growth = content_bytes / 256 + kHeaders;
    return content_bytes > kMax - growth ? kMax : content_bytes + growth;
}

platform::Result<std::vector<UnpackedFile>> unpack_expected_entries(
    std::string_view archive, std::string_view folder, const std::vector<ExpectedEntry>& expected,
    const std::function<void()>& between) {
    const std::string archive_native = platform::native_path(archive);
    const std::string folder_native = platform::native_path(folder);
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(archive_native.c_str()));
    if (!zip)
        return Status(Errc::not_found, "no archive " + archive_native);

    std::vector<UnpackedFile> unpacked;
    std::vector<bool> found(expected.size(), false);
    const auto fail = [&](Status status) -> platform::Result<std::vector<UnpackedFile>> {
        for (const UnpackedFile& file : unpacked)
            (void)platform::remove_path(file.path);
        return status;
    };

    std::size_t entries = 0;
    // The walk ends cleanly only with UNZ_END_OF_LIST_OF_FILE, which is checked after the loop.
    int at = unzGoToFirstFile(zip.get());
    for (; at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
        // Unexpected entries count too, so an archive with a huge directory is refused early.
        if (++entries > kMaxArchiveEntries)
            return fail({Errc::refused, archive_native + " holds too many entries"});
        unz_file_info64 info{};
        // The buffer holds one byte more than the longest accepted name. A longer name would be
        // cut short, so size_filename is checked as well.
        char raw[kMaxEntryName + 1] = {};
        if (unzGetCurrentFileInfo64(zip.get(), &info, raw, sizeof raw, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            info.size_filename > kMaxEntryName) {
            return fail({Errc::refused, archive_native + " has an unreadable entry"});
        }
        std::string name(raw, info.size_filename);
        if (name.find('\0') != std::string::npos)
            return fail({Errc::refused, archive_native + " has a name with a NUL byte"});
        // Names not flagged UTF-8 are compared as the bytes stored.
        if (info.flag & kFlagUtf8) {
            auto gbk = platform::utf8_to_gbk(name);
            if (!gbk)
                return fail({Errc::refused, archive_native + " has a name without a GBK form"});
            name = std::move(*gbk);
        }
        if (const std::string why = refusal_of(name, info); !why.empty())
            return fail({Errc::refused, archive_native + ": " + why});

        // Linear search for the first expected entry carrying this name. An unmatched entry is
        // passed over without being unpacked.
        std::size_t index = 0;
        while (index < expected.size() && expected[index].name != name)
            ++index;
        if (index == expected.size())
            continue;
        if (found[index])
            return fail({Errc::refused, archive_native + " holds an entry twice"});
        found[index] = true;
        const ExpectedEntry& want = expected[index];
        // The header's size is checked before any byte is unpacked; unpack_current checks the real
        // bytes against the same cap.
        if (info.uncompressed_size > want.size_cap) {
            return fail({Errc::too_large, archive_native + ": an entry is larger than " +
                                              std::to_string(want.size_cap) + " bytes"});
        }
        // The path uses the UTF-8 form of the expected name. Size and hash are filled in by
        // unpack_current.
        UnpackedFile file{want.name,
                          folder_native + "/" + platform::gbk_to_utf8(want.name),
                          0,
                          executable_mode(info),
                          {}};
        if (Status status = unpack_current(zip.get(), folder_native, file.path, want.size_cap,
                                           file.size, file.sha256, between);
            !status.ok()) {
            return fail(std::move(status));
        }
        unpacked.push_back(std::move(file));
    }
    if (at != UNZ_END_OF_LIST_OF_FILE)
        return fail({Errc::io, archive_native + " is damaged"});
    // Every expected entry must have been found, otherwise the files already unpacked are removed.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!found[i]) {
            return fail({Errc::not_found, archive_native + " lacks the entry " +
                                              platform::gbk_to_utf8(expected[i].name)});
        }
    }
    // In the order the caller expects them.
    std::vector<UnpackedFile> ordered;
    // Rebuilds the list in the caller's order, moving each unpacked file across.
    for (const ExpectedEntry& want : expected) {
        for (UnpackedFile& file : unpacked) {
            if (file.name == want.name)
                ordered.push_back(std::move(file));
        }
    }
    return ordered;
}

}  // namespace updater
