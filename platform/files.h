#pragma once
// Files on system paths. A system path is GBK text that may use "\" or "/"
// as separators (e.g. "<program folder>\工程项目\t\img\x.jpg"); every call
// converts it to UTF-8 and "/" separators first (native_path) and reads runs
// of separators as one, as the original platform did.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/result.h"
#include "platform/text.h"

namespace platform {

// GBK system path -> UTF-8 path with "/" separators, runs of "/" folded.
std::string native_path(std::string_view system_path);
// The absolute native path with every link and "."/".." resolved
// (realpath(3)); empty when it cannot be resolved.
std::string resolved_native_path(const std::string& native);

// Folder of the running executable (/proc/self/exe), as GBK text without a
// trailing separator. Tests point it at a sandbox with
// set_program_folder_for_testing.
const std::string& program_folder();
void set_program_folder_for_testing(std::string folder);  // empty restores
// True when program_folder() leads back to the executable's own folder:
// false when that folder's path holds "\" (a separator of system paths) or
// a character without a GBK form, so that every path made from it would
// name another place. A folder set for testing is taken as it is.
bool program_folder_is_exact();

bool file_exists(std::string_view path);       // a regular file (links followed)
bool directory_exists(std::string_view path);  // a directory (links followed)

// Reads a whole file; a file larger than `cap` bytes fails with too_large.
Result<Bytes> read_file(std::string_view path, std::size_t cap);

// Writes a whole file: a temporary file beside the target, then a rename, so
// the target is never half written. A link at the target is replaced, not
// followed.
Status write_file(std::string_view path, std::string_view content);
Status write_file(std::string_view path, const Bytes& content);

// Creates every missing folder along the path (the last component too).
Status make_directories(std::string_view path);

Status copy_file(std::string_view from, std::string_view to);  // replaces `to`
Status delete_file(std::string_view path);
// Deletes a folder and everything in it; links are removed, never followed.
Status delete_tree(std::string_view path);
Status delete_directory(std::string_view path);  // an empty folder only

struct FileEntry {
    std::string name;  // GBK, no folder part
    // A link is described by what it points to (a link to a folder is a
    // directory); is_link tells it apart, so a walk over a tree can avoid
    // entering linked folders.
    bool is_link = false;
    bool is_directory = false;
    std::size_t size = 0;
    DateTime last_write_utc = 0;
    // False when the name has no faithful GBK form (characters GBK cannot
    // hold, or bytes that are no UTF-8): `name` then stands in with "?" and
    // does not lead back to the entry.
    bool name_exact = true;
};
// Entries of a folder whose names match a pattern with "*" and "?"
// ("*" alone: every entry); "." and ".." are never listed. ASCII letters
// match without regard to case, "?" stands for one GBK character, and a
// pattern ending in ".*" also matches a name without a dot (so "*.*" lists
// every entry), as on the original platform. Names without a GBK form come
// back with "?" in place of those characters.
Result<std::vector<FileEntry>> find_files(std::string_view folder, std::string_view pattern = "*");
// The name test find_files applies.
bool matches_name_pattern(std::string_view pattern, std::string_view name);

// A file opened for appending: created when missing, its content kept, and
// held by this opener alone through an exclusive advisory lock, so a second
// AppendFile of the same file (in this process or another) fails with
// Errc::refused until this one is closed. Move-only; the destructor closes.
class AppendFile {
  public:
    static Result<AppendFile> open(std::string_view path);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    ~AppendFile();

    // Bytes in the file (64-bit: files past 2 GiB are ordinary).
    std::uint64_t size() const { return size_; }

    // Appends all of `bytes` or nothing: a failed or short write cuts the
    // file back to its length before the call and reports the failure.
    Status append(std::span<const std::uint8_t> bytes);

    void close();

  private:
    AppendFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Last-write time of a file, as a UTC date-time.
Result<DateTime> last_write_time_utc(std::string_view path);

// Linux has no hidden attribute: it is kept in the extended attribute
// "user.pictrawl.hidden" where the file system allows it, else the call
// reports unsupported and nothing changes.
Status set_hidden(std::string_view path, bool hidden);
bool is_hidden(std::string_view path);

// --- folders held open --------------------------------------------------------
//
// A program that writes many files into a tree (the picture download) opens
// each folder once and then makes subfolders and files relative to it, so a
// deep path is not walked again for every file. Names here are native file
// names (UTF-8, one path component each, see native_name), not system paths.
// Nothing here follows a link: a link where a folder or file is expected is
// refused or replaced.

// The native name of one GBK name component, one-to-one: characters convert
// to UTF-8, and every byte that is not part of a GBK character (a lead byte
// without its trail byte) is written as U+FFFD and its two upper-case hex
// digits. No GBK text converts to U+FFFD, so two different names never share
// a native name, and such a byte never joins the character after it.
std::string native_name(std::string_view gbk_name);

class PendingFile;

// An open folder. Copies share the one descriptor, which stays open while
// any copy (or a PendingFile made in it) lives. Safe to use from several
// threads at once.
class Folder {
  public:
    // Opens the folder at a system path, creating the folders missing along it.
    static Result<Folder> open_or_create(std::string_view system_path);

    // Opens the subfolder `name`, creating it when missing. A file or link of
    // that name fails with Errc::io; "", ".", ".." and names holding "/" fail
    // with Errc::invalid_argument.
    Result<Folder> open_or_create_child(std::string_view name) const;

    // Deletes the temporary files this program left in the folder when a
    // writer of them ended without finishing (killed midway). Only names of
    // the program's own temporary-file pattern are touched, and only files no
    // living writer holds.
    void remove_stale_temp_files() const;

    // Starts a new file in the folder under a temporary name (see PendingFile).
    Result<PendingFile> create_pending_file() const;

    const std::string& shown_path() const;  // for messages

  private:
    struct Handle;
    explicit Folder(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<const Handle> handle_;
    friend class PendingFile;
};

// A file being written under a temporary name of this program in its folder.
// commit() gives it its name in one step; a file that is dropped before (its
// writer failed, or was stopped) is deleted, so a reader never sees a half
// file. Move-only; used by one thread at a time.
class PendingFile {
  public:
    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) noexcept;
    ~PendingFile();

    Status write(std::span<const std::uint8_t> bytes);
    // Renames the file to `name` in its folder, replacing a file (or link)
    // of that name; the permission bits of a file it replaces carry over.
    Status commit(std::string_view name);

  private:
    PendingFile(Folder folder, int fd, std::string temp_name);
    void discard();
    Folder folder_;
    int fd_ = -1;
    std::string temp_name_;
    friend class Folder;
};

// A folder only this user can reach ($TMPDIR or /tmp, then "pictrawl-<uid>",
// mode 0700, owned by the user, not a link); created when missing. GBK text
// with a trailing "/".
Result<std::string> private_temp_folder();

}  // namespace platform
