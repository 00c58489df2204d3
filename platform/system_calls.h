#pragma once
// Inside the platform layer: descriptors and what a failed system call's
// errno says.

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace platform::detail {

// strerror's text of `error`.
std::string errno_text(int error);
// The platform's kind of failure for `error`.
Errc errc_from_errno(int error);

// Writes all `size` bytes to the descriptor, going on after interrupted or
// short writes; false on the first failure (errno tells why).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace platform::detail
