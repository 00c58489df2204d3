#pragma once
// An exclusive lock on a folder, for programs of which one at a time may
// work in a folder (the updater in its program folder). The lock is an
// advisory lock on the folder itself, so nothing is written into it; it is
// held by one FolderLock of one process at a time, released when that
// object is destroyed or its process ends (killed included), and never
// passed on to programs the process starts. Move-only; any thread.

#include <string_view>

#include "platform/result.h"

namespace platform {

class FolderLock {
  public:
    // Locks the folder at a system path. Errc::refused while another holder
    // has it; another error when the folder cannot be opened.
    static Result<FolderLock> acquire(std::string_view system_path);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();

  private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
