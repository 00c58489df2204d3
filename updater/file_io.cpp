/*
 * Loops ::write until every byte is out, moving past short writes and retrying on EINTR; any other
 * error stops at once with errno left set.
 */
#include "updater/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace updater {

bool write_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace updater
