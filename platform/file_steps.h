#pragma once
// Files on native paths (UTF-8 with "/" separators, as native_path gives
// them), one system step a call, for work that must leave every state it
// passes through recoverable (the updater's install: stage, move aside,
// rename in, commit). Nothing here follows a link where it creates,
// replaces or removes a file. A failure's Status message is the system's
// own text of what went wrong (strerror), for the caller to put in its
// sentence.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

struct FileFacts {
    bool regular = false;  // a plain file (not a folder, link, device...)
    bool directory = false;
    unsigned mode = 0;  // the permission bits
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

enum class Links { followed, not_followed };

// What is at `path`; nullopt when nothing is (or it cannot be looked at).
std::optional<FileFacts> file_facts(const std::string& path, Links links);
// Anything at `path`, a link counting as itself.
bool path_exists(const std::string& path);

// Writes `content` to `path` durably: a temporary file beside it (`path`
// followed by kSyncedTempSuffix, mode 0600), synced to the disk, then
// renamed over `path`. On failure the temporary file is gone and `path` is
// as it was; a writer killed midway leaves it behind for its owner to
// remove.
inline constexpr std::string_view kSyncedTempSuffix = ".tmp";
Status write_file_synced(const std::string& path, std::string_view content);

// Renames in one step, replacing a file `to` names.
Status rename_path(const std::string& from, const std::string& to);
// Moves a file to `to`: a rename, or across file systems a copy into a new
// file `to` (never an existing file or link; removed again when the copy
// fails). The source stays where a copy was made.
Status move_file(const std::string& from, const std::string& to);
// Removes a file or link. A missing one fails with Errc::not_found.
Status remove_path(const std::string& path);
Status set_file_mode(const std::string& path, unsigned mode);

// Reads a file from its start in pieces of at most `piece` bytes, handing
// each to `take`. Its failure says "cannot open <path>: ..." or "cannot
// read <path>: ...".
Status read_in_pieces(const std::string& path, std::size_t piece,
                      const std::function<void(std::span<const std::uint8_t>)>& take);

// A new file under a temporary name of its own in a folder: written, closed
// with its mode, then renamed to its final name in one step. A file not
// renamed is removed when the object goes. Move-only.
class NewFile {
  public:
    static Result<NewFile> create_in(const std::string& folder);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    ~NewFile();

    const std::string& path() const { return path_; }
    Status write(std::span<const std::uint8_t> bytes);
    Status close(unsigned mode);
    // After close(): replaces a file `target` names.
    Status rename_to(const std::string& target);

  private:
    NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void discard();
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
