/*
 * Wraps POSIX file calls, turning each errno into a Status. Whole-file writes go to a synced
 * temporary sibling that is renamed over the target; moves copy into a new file when rename cannot
 * cross devices; NewFile owns a uniquely named temporary file from creation until rename_to,
 * deleting it on any earlier end.
 */
#include "platform/file_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/system_calls.h"
#include "platform/files.h"

namespace platform {
namespace {

using detail::errc_from_errno;
using detail::errno_text;
using detail::write_all;

Status from_errno(int error) {
    return {errc_from_errno(error), errno_text(error)};
}

// Copies `from` into the new file `to` (never a link, never an existing file).
Status copy_into_new(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return from_errno(errno);
    // O_CREAT with O_EXCL fails when `to` exists and O_NOFOLLOW refuses a link, so the copy never
    // writes through an existing name.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return from_errno(error);
    }
    constexpr std::size_t kPiece = 1u << 16;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error other than EINTR is kept and ends the loop, as end of file (n == 0) does.
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        if (!write_all(out, buffer.get(), static_cast<std::size_t>(n))) {
            error = errno;
            break;
        }
    }
    ::close(in);
    // A failing close can report a lost write, so it counts when nothing failed before; on any
    // error the partial copy is removed.
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(to.c_str());
        return from_errno(error);
    }
    return {};
}

}  // namespace

std::optional<FileFacts> file_facts(const std::string& path, Links links) {
    struct stat st {};
    const int got =
        links == Links::followed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (got != 0)
        return std::nullopt;
    // The mode keeps the permission and set-id bits (07777) and drops the file type.
    return FileFacts{S_ISREG(st.st_mode), S_ISDIR(st.st_mode),
                     static_cast<unsigned>(st.st_mode & 07777),
                     static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool path_exists(const std::string& path) {
    // lstat, so a dangling link still counts as existing.
    return file_facts(path, Links::not_followed).has_value();
}

Status write_file_synced(const std::string& path, std::string_view content) {
    const std::string temp = path + std::string(kSyncedTempSuffix);
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return from_errno(errno);
    int error = 0;
    // The data is synced before the rename, so `path` shows either its old content or the complete
    // new one; on failure the temporary file is removed and `path` is left as it was.
    if (!write_all(fd, content.data(), content.size()) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return from_errno(error);
    }
    return {};
}

Status rename_path(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Status() : from_errno(errno);
}

Status move_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    const int error = errno;
    // Only a cross-device rename (EXDEV) falls back to copying; any other error is returned as it
    // is.
    if (error != EXDEV)
        return from_errno(error);
    return copy_into_new(from, to);
}

Status remove_path(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? Status() : from_errno(errno);
}

Status set_file_mode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? Status() : from_errno(errno);
}

Status read_in_pieces(const std::string& path, std::size_t piece,
                      const std::function<void(std::span<const std::uint8_t>)>& take) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return {errc_from_errno(error), "cannot open " + path + ": " + errno_text(error)};
    }
    // One buffer is reused, so `take` sees each piece only during its call; a piece of 0 reads
    // nothing and ends at once, as at end of file.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
    Status status;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), piece);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            status = {errc_from_errno(error), "cannot read " + path + ": " + errno_text(error)};
            break;
        }
        if (n == 0)
            break;
        take(std::span<const std::uint8_t>(buffer.get(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return status;
}

Result<NewFile> NewFile::create_in(const std::string& folder) {
    std::string path = folder + "/.unpack-XXXXXX";
    // mkstemp replaces the six X's with a unique name and creates the file with O_EXCL and mode
    // 0600.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return from_errno(errno);
    return NewFile(fd, std::move(path));
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

NewFile::~NewFile() {
    discard();
}

// Deletes only while path_ is set; rename_to clears it, so a renamed file outlives the object.
void NewFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

Status NewFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return {Errc::invalid_argument, "the file is closed"};
    return write_all(fd_, bytes.data(), bytes.size()) ? Status() : from_errno(errno);
}

Status NewFile::close(unsigned mode) {
    if (fd_ < 0)
        return {Errc::invalid_argument, "the file is closed"};
    (void)::fchmod(fd_, static_cast<mode_t>(mode));
    const int closed = ::close(fd_);
    // fd_ is cleared even when close fails, so it is never closed twice; path_ stays, so discard
    // still deletes the file until it is renamed.
    fd_ = -1;
    return closed == 0 ? Status() : from_errno(errno);
}

Status NewFile::rename_to(const std::string& target) {
    // Renaming needs a closed file not yet renamed; afterwards the object owns nothing.
    if (fd_ >= 0 || path_.empty())
        return {Errc::invalid_argument, "the file is not closed"};
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return from_errno(errno);
    path_.clear();
    return {};
}

}  // namespace platform
