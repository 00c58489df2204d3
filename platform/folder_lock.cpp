/*
 * Locks a folder by opening it read-only and taking an exclusive, non-blocking flock on that
 * descriptor, so the lock lasts exactly as long as the descriptor stays open. acquire opens the
 * folder and locks it. The move operations hand the descriptor on and leave -1 behind, so only one
 * object ever closes it.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/files.h"

namespace platform {

Result<FolderLock> FolderLock::acquire(std::string_view system_path) {
    const std::string native = native_path(system_path);
    // Close-on-exec: a started program must not hold the lock on.
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status(Errc::io, "cannot open " + native + ": " + std::strerror(errno));
    // With LOCK_NB a lock that is already held fails at once with EWOULDBLOCK instead of waiting.
    // errno is saved before close, which could overwrite it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Status(Errc::refused, native + " is held by another program");
        return Status(Errc::io, "cannot lock " + native + ": " + std::strerror(error));
    }
    return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor releases the lock this object held before it takes the
        // other's.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace platform
