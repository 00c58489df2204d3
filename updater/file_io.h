#pragma once
// Plain descriptor writes shared by the updater's file steps.

#include <cstddef>

namespace updater {

// Writes all `size` bytes, going on after interrupted or short writes; false
// on the first failure (errno tells why).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace updater
