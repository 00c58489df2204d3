/*
 * Maps the program's GBK system paths onto native UTF-8 paths and does file work on them:
 * whole-file reads and writes, copies, tree deletion, pattern listing, locked append files, a
 * hidden mark kept as an extended attribute, and folders held open by descriptor. Writes leave the
 * target alone until the end: the content goes into a randomly named, locked temporary file in the
 * same folder, and finish_temp or PendingFile::commit renames it over the target in one step. A
 * Folder shares its open descriptor through a shared Handle, so each PendingFile it creates keeps
 * that folder open until the file is committed or discarded. remove_stale_temp_files tells
 * abandoned temporary files from live ones by the lock that each writer holds. Failures come back
 * as Status values whose message joins an action, a path and the system's error text.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "platform/system_calls.h"
#include "platform/log.h"

namespace platform {
namespace detail {

// The text is copied into a std::string at once, since strerror's buffer may be reused by a later
// call.
std::string errno_text(int error) {
    return std::strerror(error);
}

// Only a few errno values get their own kind: a missing entry or path component is not_found, a
// bad or overlong name is invalid_argument, ENOTSUP is unsupported, and every other value becomes
// io.
Errc errc_from_errno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Errc::not_found;
        case ENAMETOOLONG:
        case EINVAL:
            return Errc::invalid_argument;
        case ENOTSUP:
            return Errc::unsupported;
        default:
            return Errc::io;
    }
}

}  // namespace detail

namespace {

using detail::errc_from_errno;
using detail::errno_text;
using detail::write_all;

// Extended attribute in the user namespace, written by set_hidden and read by is_hidden; its value
// is the single byte "1".
constexpr const char* kHiddenAttribute = "user.pictrawl.hidden";

// The kind comes from errno and the message reads "<what> <path>: <system text>"; for example
// fail(ENOENT, "cannot open", "/a/b") gives not_found with "cannot open /a/b: " followed by
// strerror's text.
Status fail(int error, std::string_view what, const std::string& path) {
    return {errc_from_errno(error), std::string(what) + " " + path + ": " + errno_text(error)};
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
  public:
    // -1 means no descriptor is held, so the destructor closes nothing.
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Hands ownership to the caller; afterwards this object closes nothing, which is how
    // descriptors pass on to AppendFile, PendingFile or the checked close in finish_temp.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // The old descriptor is closed before the new one is taken, so reusing the object never leaks
    // one.
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// "a/b/c" -> "a/b"; "c" -> "."; "/c" -> "/".
std::string parent_of(const std::string& native) {
    std::string path = native;
    // Trailing slashes go first, so "a/b/" yields "a"; the size check keeps a lone "/" intact.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Temporary files of this program: ".pictrawl-", 12 lower-case hex digits,
// ".tmp". Their writer holds an exclusive lock on them for as long as it has
// them open, so a file of this name that can be locked by someone else is
// left over from a writer that is gone.
constexpr std::string_view kTempPrefix = ".pictrawl-";
constexpr std::string_view kTempSuffix = ".tmp";
// Eight hex digits from the random engine plus four from the counter.
constexpr std::size_t kTempDigits = 12;

// Builds prefix + 8 random hex digits + 4 counter hex digits + suffix; for example an engine draw
// ending in 1a2b3c4d with counter 5 gives the digits "1a2b3c4d0005". The counter is masked to 16
// bits, so it wraps after 65536 names but always prints four digits. The engine is per thread and
// seeded from random_device xor the process id.
std::string random_temp_name() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 engine{std::random_device{}() ^
                                        static_cast<unsigned long long>(::getpid())};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08llx%04x",
                  static_cast<unsigned long long>(engine() & 0xFFFFFFFFull),
                  counter.fetch_add(1) & 0xFFFFu);
    return std::string(kTempPrefix) + buffer + std::string(kTempSuffix);
}

// The exact length is checked first, and only lower-case hex is accepted, matching the %x output
// of random_temp_name.
bool is_temp_name(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempDigits + kTempSuffix.size() ||
        !name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(kTempPrefix.size(), kTempDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A new temporary file in the open folder `dir_fd` (AT_FDCWD: `folder` names
// it) that nobody else opened: O_EXCL, never a link, locked for its writer.
Result<std::string> create_temp_in(int dir_fd, const std::string& folder, FileDescriptor& fd) {
    // Only EEXIST (name already taken) leads to another try; any other error ends the search at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = random_temp_name();
        // With AT_FDCWD the folder has to be part of the path; with an open folder descriptor the
        // bare name is resolved against it, and that bare name is what is returned.
        const std::string path = dir_fd == AT_FDCWD ? folder + "/" + name : name;
        // O_CREAT with O_EXCL refuses any existing entry, a dangling link included, so the file is
        // always one this call made.
        const int raw = ::openat(dir_fd, path.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (raw >= 0) {
            // The lock is held for as long as this descriptor stays open, which is what keeps
            // remove_stale_temp_files away from the file while it is being written.
            fd.reset(raw);
            (void)::flock(raw, LOCK_EX | LOCK_NB);
            return path;
        }
        if (errno != EEXIST)
            return fail(errno, "cannot create a file in", folder);
    }
    // After 100 names that were all taken, the search gives up with io.
    return Status(Errc::io, "no free temporary name in " + folder);
}

// A new file beside `target` that nobody else opened: O_EXCL, never a link.
Result<std::string> create_temp_beside(const std::string& target, FileDescriptor& fd) {
    // The temporary file goes in the target's own folder, so the final rename stays within one
    // file system.
    return create_temp_in(AT_FDCWD, parent_of(target), fd);
}

// Gives the finished temporary file the permission bits the target had (or
// the default ones) and moves it over the target. rename() replaces a link
// at the target instead of following it.
Status finish_temp(FileDescriptor& fd, const std::string& temp, const std::string& target,
                   const struct stat* mode_from) {
    // With no mode source given, a target that is a regular file keeps its own bits; lstat makes
    // sure a link's target is never consulted. A new target or a link gets the temporary file's
    // creation mode.
    struct stat old {};
    if (mode_from == nullptr && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode_from = &old;
    }
    if (mode_from != nullptr) {
        (void)::fchmod(fd.get(), mode_from->st_mode & 07777);
    }
    // A write error can first show at close, so close is checked; on failure the temporary file is
    // unlinked and the target is left untouched.
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(error, "cannot write", target);
    }
    // rename swaps the name in one step: readers see either the old content or the new, never a
    // partial file.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(error, "cannot replace", target);
    }
    return {};
}

// An empty native path is rejected before any file is created. errno is saved before unlink, which
// may overwrite it.
Status write_whole(std::string_view path, const void* data, std::size_t size) {
    const std::string native = native_path(path);
    if (native.empty())
        return {Errc::invalid_argument, "empty path"};
    FileDescriptor fd;
    auto temp = create_temp_beside(native, fd);
    if (!temp)
        return temp.status();
    const std::string& temp_path = *temp;
    if (!write_all(fd.get(), data, size)) {
        const int error = errno;
        ::unlink(temp_path.c_str());
        return fail(error, "cannot write", native);
    }
    return finish_temp(fd, temp_path, native, nullptr);
}

// Deletes everything inside the open folder `dir_fd` (which it closes).
// Entries are examined with AT_SYMLINK_NOFOLLOW and folders are opened with
// O_NOFOLLOW, so a link is only ever unlinked, even when it is swapped in
// while the walk runs.
Status delete_contents(int dir_fd, const std::string& shown_path) {
    // On success fdopendir takes over dir_fd and closedir releases it later; on failure the
    // descriptor is still ours, so it is closed here.
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(dir_fd);
        return fail(error, "cannot list", shown_path);
    }
    // Only the first error is kept; the walk goes on over the remaining entries so as much as
    // possible is deleted.
    Status first_failure;
    // All names are collected before anything is deleted, so removing entries does not disturb
    // readdir's walk.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    for (const std::string& name : names) {
        const std::string shown = shown_path + "/" + name;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // ENOENT means the entry is already gone, which is not a failure.
            if (errno != ENOENT && first_failure.ok())
                first_failure = fail(errno, "cannot examine", shown);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // If the entry was replaced by a link after fstatat, O_NOFOLLOW makes this fail and
            // the code drops to the unlink below instead of walking the link's target.
            const int child = ::openat(::dirfd(dir), name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                Status inner = delete_contents(child, shown);
                if (!inner.ok() && first_failure.ok())
                    first_failure = inner;
                // A folder is removed only after its contents; its entry vanishing meanwhile
                // (ENOENT) counts as success.
                if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
                    first_failure.ok()) {
                    first_failure = fail(errno, "cannot delete", shown);
                }
                continue;
            }
            // Swapped for something else since fstatat: fall through and unlink it.
        }
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0 && errno != ENOENT &&
            first_failure.ok()) {
            first_failure = fail(errno, "cannot delete", shown);
        }
    }
    ::closedir(dir);
    return first_failure;
}

// Pattern matching over GBK characters: "*" any run, "?" one character,
// single-byte ASCII letters without regard to case.
bool matches_from(std::string_view pattern, std::size_t p, std::string_view name, std::size_t n) {
    // Backtracking matcher over byte offsets p and n; each step advances by a whole GBK character
    // from gbk_char_length, so a two-byte character is never split.
    while (p < pattern.size()) {
        const char pc = pattern[p];
        if (pc == '*') {
            // A run of stars counts as a single star, and a star at the very end matches whatever
            // is left.
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p == pattern.size())
                return true;
            // Each character boundary from n up to the end is tried, the end included; for "*.txt"
            // against "ab.txt" the offsets 0, 1 and 2 are tried until ".txt" matches at 2.
            for (std::size_t at = n; at <= name.size();) {
                if (matches_from(pattern, p, name, at))
                    return true;
                if (at == name.size())
                    break;
                at += gbk_char_length(name, at);
            }
            return false;
        }
        // Pattern left over but the name used up: no match.
        if (n >= name.size())
            return false;
        const std::size_t name_len = gbk_char_length(name, n);
        // '?' takes one character of the name, one or two bytes.
        if (pc == '?') {
            p += 1;
            n += name_len;
            continue;
        }
        const std::size_t pattern_len = gbk_char_length(pattern, p);
        // Characters of different widths can never be equal.
        if (pattern_len != name_len)
            return false;
        // Only single-byte characters are compared without regard to case; two-byte characters
        // must agree byte for byte.
        if (pattern_len == 1) {
            if (!equals_ignore_case(pattern.substr(p, 1), name.substr(n, 1)))
                return false;
        } else if (pattern.substr(p, 2) != name.substr(n, 2)) {
            return false;
        }
        p += pattern_len;
        n += name_len;
    }
    // The whole name has to be used up: "a?" fails on "abc".
    return n == name.size();
}

// For "*.*" against "README" the first pass fails because there is no dot, and the retry with "*"
// matches; "a.*" against "a" is retried as "a" and matches.
bool name_matches(std::string_view pattern, std::string_view name) {
    if (matches_from(pattern, 0, name, 0))
        return true;
    // As on the original platform, a trailing ".*" also accepts a name
    // without any dot ("*.*" lists every entry).
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return matches_from(pattern.substr(0, pattern.size() - 2), 0, name, 0);
    }
    return false;
}

// Override of the program folder for tests. Every value ever set is kept
// alive, so a reference handed out earlier stays valid.
struct ProgramFolderOverride {
    // The mutex only serializes setters; readers load `current` without locking it.
    std::mutex mutex;
    // A list keeps the address of each stored string fixed as more are appended, which a vector
    // would not.
    std::list<std::string> values;
    std::atomic<const std::string*> current{nullptr};
};

// Built on first use; local static initialization is thread-safe.
ProgramFolderOverride& program_folder_override() {
    static auto* instance = new ProgramFolderOverride;  // never destroyed: read at exit
    return *instance;
}

// Both '/' and '\\' are stripped, but a lone separator stays, so "/a/b//" gives "/a/b" and "/"
// stays "/".
std::string strip_trailing_separators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

// The folder of /proc/self/exe, native.
std::string executable_folder_native() {
    // readlink neither terminates nor reports truncation, so a result that fills the whole buffer
    // may be cut: the buffer doubles and the read is tried again; a shorter result is complete.
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
        if (n < 0) {
            // On failure the folder becomes ".", after a log line.
            platform::log_line("cannot read /proc/self/exe: %s", errno_text(errno).c_str());
            return ".";
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    return parent_of(target);
}

// The executable's folder, read once: natively, and as the system path the
// program works with.
struct ExecutableFolder {
    std::string native;
    std::string system;
};

// Computed once, on first call. When a character has no GBK form, `system` holds a lossy
// conversion, and program_folder_is_exact then reports false.
const ExecutableFolder& executable_folder() {
    static const ExecutableFolder folder = [] {
        ExecutableFolder f{executable_folder_native(), {}};
        auto gbk = utf8_to_gbk(f.native);
        if (!gbk) {
            platform::log_line(
                "the program folder %s has characters without a GBK form; "
                "files in it cannot be reached",
                f.native.c_str());
            f.system = utf8_to_gbk_lossy(f.native);
        } else {
            // Only the exact form is trimmed of trailing separators.
            f.system = strip_trailing_separators(std::move(*gbk));
        }
        return f;
    }();
    return folder;
}

}  // namespace

// write may write fewer bytes than asked, so it loops until all are written; EINTR is retried, and
// on false errno is left from the failed write.
bool detail::write_all(int fd, const void* data, std::size_t size) {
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

// realpath resolves links, "." and ".."; an empty string means it failed, for example on a missing
// path. The buffer it allocates is released with free through unique_ptr.
std::string resolved_native_path(const std::string& native) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// GBK is converted to UTF-8, backslashes become slashes and runs of separators collapse to one: a
// system path with two backslashes between a and b and one before c becomes "a/b/c". A trailing
// separator stays, and empty input gives empty output, which callers reject as "empty path".
std::string native_path(std::string_view system_path) {
    std::string utf8 = gbk_to_utf8(system_path);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

// An override wins when set; the acquire load pairs with the setter's release store, so the string
// it points to is seen fully built.
const std::string& program_folder() {
    if (const std::string* test =
            program_folder_override().current.load(std::memory_order_acquire)) {
        return *test;
    }
    return executable_folder().system;
}

// Without an override this is true only when the system form converts back to exactly the native
// folder, which a lossy conversion never does.
bool program_folder_is_exact() {
    if (program_folder_override().current.load(std::memory_order_acquire) != nullptr)
        return true;
    const ExecutableFolder& folder = executable_folder();
    return native_path(folder.system) == folder.native;
}

// An empty folder clears the override; earlier values stay in the list, so references already
// returned by program_folder stay valid.
void set_program_folder_for_testing(std::string folder) {
    auto& state = program_folder_override();
    std::lock_guard lock(state.mutex);
    if (folder.empty()) {
        state.current.store(nullptr, std::memory_order_release);
        return;
    }
    state.values.push_back(strip_trailing_separators(std::move(folder)));
    state.current.store(&state.values.back(), std::memory_order_release);
}

// stat follows links, so a link to a regular file counts as a file.
bool file_exists(std::string_view path) {
    struct stat st {};
    return ::stat(native_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// stat follows links here too, so a link to a folder counts as a folder.
bool directory_exists(std::string_view path) {
    struct stat st {};
    return ::stat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The cap is checked against fstat's size before reading, and again for each piece, because the
// file may grow or (a pipe, say) have no meaningful size; with a cap of 100, a 150-byte regular
// file fails before any read.
Result<Bytes> read_file(std::string_view path, std::size_t cap) {
    const std::string native = native_path(path);
    FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(errno, "cannot open", native);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno, "cannot examine", native);
    // A folder is refused here with a clear message instead of an obscure read error.
    if (S_ISDIR(st.st_mode))
        return Status(Errc::io, "cannot read " + native + ": a folder");
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > cap) {
        return Status(Errc::too_large,
                      native + " is larger than " + std::to_string(cap) + " bytes");
    }
    Bytes content;
    // Space is reserved only for regular files, where st_size is meaningful.
    if (S_ISREG(st.st_mode))
        content.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, "cannot read", native);
        }
        if (n == 0)
            break;
        // The file may grow while it is read: the cap holds for what is read.
        if (content.size() + static_cast<std::size_t>(n) > cap) {
            return Status(Errc::too_large,
                          native + " is larger than " + std::to_string(cap) + " bytes");
        }
        content.insert(content.end(), buffer, buffer + n);
    }
    return content;
}

Status write_file(std::string_view path, std::string_view content) {
    return write_whole(path, content.data(), content.size());
}

Status write_file(std::string_view path, const Bytes& content) {
    return write_whole(path, content.data(), content.size());
}

// Creates each prefix ending before a '/' and then the whole path: "/a/b" tries "/a", then "/a/b",
// and "a/b" tries "a", then "a/b". Searching from pos + 1 skips a leading slash, so the root is
// never tried.
Status make_directories(std::string_view path) {
    const std::string native = native_path(path);
    if (native.empty())
        return {Errc::invalid_argument, "empty path"};
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = native.find('/', pos + 1);
        const std::string prefix = native.substr(0, pos);
        if (prefix.empty() || prefix == "/")
            continue;
        if (::mkdir(prefix.c_str(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat st {};
        // EEXIST is accepted only when the entry, links followed, is a folder; a file in the way
        // gives "not a folder".
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (error == EEXIST)
            return {Errc::io, "cannot create folder " + prefix + ": not a folder"};
        return fail(error, "cannot create folder", prefix);
    }
    return {};
}

// The source must be a regular file. It is copied into a temporary file beside the target, which
// finish_temp then renames over the target, taking the source's permission bits.
Status copy_file(std::string_view from, std::string_view to) {
    const std::string source = native_path(from);
    const std::string target = native_path(to);
    if (source.empty() || target.empty())
        return {Errc::invalid_argument, "empty path"};
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return fail(errno, "cannot open", source);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return fail(errno, "cannot examine", source);
    if (!S_ISREG(st.st_mode))
        return {Errc::invalid_argument, source + " is not a file"};
    FileDescriptor out;
    auto temp = create_temp_beside(target, out);
    if (!temp)
        return temp.status();
    const std::string& temp_path = *temp;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read or write failure removes the temporary file; a read returning 0 writes nothing
        // and ends the loop.
        if (n < 0 ||
            !write_all(out.get(), buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)))) {
            const int error = errno;
            ::unlink(temp_path.c_str());
            return fail(error, "cannot copy to", target);
        }
        if (n == 0)
            break;
    }
    // The copy keeps the source's last-write time, as the original platform's
    // copy did.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out.get(), times);
    return finish_temp(out, temp_path, target, &st);
}

// unlink removes a link itself, never what it points to, and fails on a folder.
Status delete_file(std::string_view path) {
    const std::string native = native_path(path);
    if (::unlink(native.c_str()) != 0)
        return fail(errno, "cannot delete", native);
    return {};
}

Status delete_tree(std::string_view path) {
    std::string native = native_path(path);
    // Trailing slashes are stripped so lstat sees a link itself: with "link/" it would examine the
    // link's target instead.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return {Errc::invalid_argument, "empty path"};
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0)
        return fail(errno, "cannot examine", native);
    if (!S_ISDIR(st.st_mode)) {
        // A link (even to a folder) or a file: only the entry itself goes.
        if (::unlink(native.c_str()) != 0)
            return fail(errno, "cannot delete", native);
        return {};
    }
    // O_NOFOLLOW: a folder swapped for a link after lstat makes this fail instead of walking the
    // link's target.
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(errno, "cannot open", native);
    Status contents = delete_contents(fd, native);
    // When rmdir fails after the contents could not all be removed, the contents' error is
    // returned, since it explains why.
    if (::rmdir(native.c_str()) != 0) {
        if (!contents.ok())
            return contents;
        return fail(errno, "cannot delete", native);
    }
    return {};
}

// rmdir only removes an empty folder.
Status delete_directory(std::string_view path) {
    const std::string native = native_path(path);
    if (::rmdir(native.c_str()) != 0)
        return fail(errno, "cannot delete folder", native);
    return {};
}

// Names reach the caller in GBK: ASCII names as they are, names that convert and convert back
// unchanged in exact form, and any other name lossily with name_exact false. The pattern is
// matched against that GBK form, and an entry that vanishes before fstatat is skipped.
Result<std::vector<FileEntry>> find_files(std::string_view folder, std::string_view pattern) {
    if (pattern.find('/') != std::string_view::npos ||
        pattern.find('\\') != std::string_view::npos) {
        return Status(Errc::invalid_argument, "a name pattern cannot hold a separator");
    }
    std::string native = native_path(folder);
    if (native.empty())
        native = ".";
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr)
        return fail(errno, "cannot list", native);
    std::vector<FileEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view raw = entry->d_name;
        if (raw == "." || raw == "..")
            continue;
        FileEntry found;
        if (is_ascii(raw)) {
            found.name = std::string(raw);
        } else if (auto exact = utf8_to_gbk(raw); exact && gbk_to_utf8(*exact) == raw) {
            found.name = std::move(*exact);
        } else {
            found.name = utf8_to_gbk_lossy(raw);
            found.name_exact = false;
        }
        if (!name_matches(pattern, found.name))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // For a link, is_link is set and the target's facts are used when the target can be
        // reached; otherwise the link's own facts stay.
        if (S_ISLNK(st.st_mode)) {
            found.is_link = true;
            struct stat target {};
            if (::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0)
                st = target;
        }
        found.is_directory = S_ISDIR(st.st_mode);
        // A folder's size is reported as 0.
        found.size = found.is_directory ? 0 : static_cast<std::size_t>(st.st_size);
        found.last_write_utc = utc_date_time_from_unix(st.st_mtim.tv_sec);
        entries.push_back(std::move(found));
    }
    ::closedir(dir);
    return entries;
}

// The file is created when missing and never truncated. The exclusive lock is taken without
// waiting, so a second opener gets refused while the first holds it; size_ starts at the current
// end, where the descriptor is positioned for writes.
Result<AppendFile> AppendFile::open(std::string_view path) {
    const std::string native = native_path(path);
    if (native.empty())
        return Status(Errc::invalid_argument, "empty path");
    FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return fail(errno, "cannot open", native);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Status(Errc::refused, native + " is open elsewhere");
        return fail(errno, "cannot lock", native);
    }
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0)
        return fail(errno, "cannot examine", native);
    return AppendFile(fd.release(), static_cast<std::uint64_t>(end));
}

// The source gets -1, so its destructor closes nothing.
AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

// This object's own descriptor is closed first, which also releases its lock.
AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

AppendFile::~AppendFile() {
    close();
}

// size_ counts only bytes known to be written. On failure the file is cut back to size_ and the
// position reset, so with size_ 1000 and 120 of a 200-byte block landed, the file goes back to
// 1000 bytes. errno is saved before the cut-back calls can change it.
Status AppendFile::append(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return {Errc::invalid_argument, "file is closed"};
    if (write_all(fd_, bytes.data(), bytes.size())) {
        size_ += bytes.size();
        return {};
    }
    const int error = errno;
    // Whatever part of the block did land goes again, so the file ends on a
    // whole block.
    if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0) {
        return {Errc::io, std::string("cannot append, nor cut back: ") + errno_text(errno)};
    }
    return {errc_from_errno(error), std::string("cannot append: ") + errno_text(error)};
}

void AppendFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
}

bool matches_name_pattern(std::string_view pattern, std::string_view name) {
    return name_matches(pattern, name);
}

// stat follows links, so a link reports its target's time.
Result<DateTime> last_write_time_utc(std::string_view path) {
    const std::string native = native_path(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0)
        return fail(errno, "cannot examine", native);
    // Whole seconds: the sub-second part is dropped, never rounded up.
    return utc_date_time_from_unix(st.st_mtim.tv_sec);
}

// The existence check comes first, so a missing path gives not_found rather than an attribute
// error. Clearing a mark that is not there (ENODATA) counts as success, and ENOTSUP or EPERM is
// reported as unsupported.
Status set_hidden(std::string_view path, bool hidden) {
    const std::string native = native_path(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0)
        return fail(errno, "cannot examine", native);
    int result = 0;
    if (hidden) {
        result = ::setxattr(native.c_str(), kHiddenAttribute, "1", 1, 0);
    } else {
        result = ::removexattr(native.c_str(), kHiddenAttribute);
        if (result != 0 && errno == ENODATA)
            result = 0;
    }
    if (result != 0) {
        const int error = errno;
        if (error == ENOTSUP || error == EPERM) {
            return {Errc::unsupported,
                    "the file system of " + native + " keeps no hidden mark: " + errno_text(error)};
        }
        return fail(error, "cannot mark", native);
    }
    return {};
}

// Any failure (no attribute, missing file, no attribute support) reads as not hidden; only the
// single byte "1" counts.
bool is_hidden(std::string_view path) {
    char value[4] = {};
    const ssize_t n = ::getxattr(native_path(path).c_str(), kHiddenAttribute, value, sizeof value);
    return n == 1 && value[0] == '1';
}

// --- folders held open -----------------------------------------------------------

std::string native_name(std::string_view gbk_name) {
    // When the whole name converts exactly, that form is used. Otherwise it goes character by
    // character, and each byte of a character without an exact form becomes U+FFFD followed by two
    // upper-case hex digits, so byte 0x81 becomes U+FFFD "81".
    if (auto exact = gbk_to_utf8_exact(gbk_name))
        return std::move(*exact);
    std::string out;
    for (std::size_t i = 0; i < gbk_name.size();) {
        const std::size_t length = gbk_char_length(gbk_name, i);
        const std::string_view character = gbk_name.substr(i, length);
        i += length;
        if (auto exact = gbk_to_utf8_exact(character)) {
            out += *exact;
            continue;
        }
        for (unsigned char b : character) {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\xEF\xBF\xBD";  // U+FFFD
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

// Owns the folder's descriptor and closes it when the last Folder or PendingFile holding the
// shared_ptr lets go; `shown` is the path used in messages.
struct Folder::Handle {
    int fd = -1;
    std::string shown;
    Handle(int descriptor, std::string path) : fd(descriptor), shown(std::move(path)) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Missing folders along the path are created first. The folder itself is opened following links;
// only children opened later use O_NOFOLLOW.
Result<Folder> Folder::open_or_create(std::string_view system_path) {
    if (Status made = make_directories(system_path); !made.ok())
        return made;
    const std::string native = native_path(system_path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno, "cannot open folder", native);
    return Folder(std::make_shared<const Handle>(fd, native));
}

// Only one path component is accepted. On ENOENT the folder is made and opened again; EEXIST is
// tolerated since something else may create it in between. ENOTDIR or ELOOP means a file or a link
// sits there, reported as "not a folder".
Result<Folder> Folder::open_or_create_child(std::string_view name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return Status(Errc::invalid_argument, "not a folder name: " + std::string(name));
    }
    const std::string child(name);
    const std::string shown = handle_->shown + "/" + child;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(handle_->fd, child.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(handle_->fd, child.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(errno, "cannot create folder", shown);
        fd = ::openat(handle_->fd, child.c_str(), kFlags);
    }
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP)
            return Status(Errc::io, "cannot create folder " + shown + ": not a folder");
        return fail(errno, "cannot open folder", shown);
    }
    return Folder(std::make_shared<const Handle>(fd, shown));
}

void Folder::remove_stale_temp_files() const {
    // "." is opened again so the listing gets its own descriptor; closedir then closes that one
    // and not the handle's.
    const int listing = ::openat(handle_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (is_temp_name(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        // O_NONBLOCK keeps opening a FIFO that bears a temporary name from blocking; anything not
        // a regular file is skipped. The lock taken below lasts until `file` closes at the end of
        // the iteration.
        FileDescriptor file(
            ::openat(handle_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // A living writer holds the lock; a writer that is gone released it.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // The name must still be the file that was locked.
        struct stat named {};
        if (::fstatat(handle_->fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            (void)::unlinkat(handle_->fd, name.c_str(), 0);
        }
    }
}

// The temporary file is created inside the held folder by descriptor; the PendingFile takes over
// its descriptor and lock, and holds a copy of the Folder, which keeps the folder open.
Result<PendingFile> Folder::create_pending_file() const {
    FileDescriptor fd;
    auto name = create_temp_in(handle_->fd, handle_->shown, fd);
    if (!name)
        return name.status();
    return PendingFile(*this, fd.release(), std::move(*name));
}

const std::string& Folder::shown_path() const {
    return handle_->shown;
}

PendingFile::PendingFile(Folder folder, int fd, std::string temp_name)
    : folder_(std::move(folder)), fd_(fd), temp_name_(std::move(temp_name)) {}

// The Folder is copied (a shared_ptr copy); the source keeps -1, so its discard does nothing.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_),
      fd_(std::exchange(other.fd_, -1)),
      temp_name_(std::move(other.temp_name_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = other.folder_;
        fd_ = std::exchange(other.fd_, -1);
        temp_name_ = std::move(other.temp_name_);
    }
    return *this;
}

PendingFile::~PendingFile() {
    discard();
}

// Does nothing once committed or moved from. The name is unlinked while the descriptor, and with
// it the lock, is still held, so a sweep cannot act on the file meanwhile.
void PendingFile::discard() {
    if (fd_ < 0)
        return;
    (void)::unlinkat(folder_.handle_->fd, temp_name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
}

// A failure names only the folder, since the temporary name means nothing to the caller.
Status PendingFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return Status(Errc::invalid_argument, "the file is closed");
    if (!write_all(fd_, bytes.data(), bytes.size()))
        return fail(errno, "cannot write in", folder_.shown_path());
    return {};
}

// A bad name discards the temporary file, so a failed commit never leaves it behind. renameat
// replaces a link at the target rather than following it. After success, close releases the lock
// and the object does nothing more.
Status PendingFile::commit(std::string_view name) {
    if (fd_ < 0)
        return Status(Errc::invalid_argument, "the file is closed");
    const std::string target(name);
    const int dir = folder_.handle_->fd;
    if (target.empty() || target == "." || target == ".." ||
        target.find('/') != std::string::npos) {
        discard();
        return Status(Errc::invalid_argument, "not a file name: " + target);
    }
    struct stat old {};
    // A target that is a regular file passes its permission bits on; otherwise the file keeps its
    // creation mode.
    if (::fstatat(dir, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd_, old.st_mode & 07777);
    // Renamed while still open and locked: no sweep takes it meanwhile.
    if (::renameat(dir, temp_name_.c_str(), dir, target.c_str()) != 0) {
        const int error = errno;
        discard();
        return fail(error, "cannot replace", folder_.shown_path() + "/" + target);
    }
    ::close(fd_);
    fd_ = -1;
    return {};
}

// TMPDIR is used only when it is absolute, else /tmp; trailing slashes are trimmed and the folder
// is named after the effective user id, so uid 1000 gives /tmp/ plus the fixed prefix plus "1000".
// The result is in GBK and ends with "/", so callers can append a file name directly.
Result<std::string> private_temp_folder() {
    const char* env = std::getenv("TMPDIR");
    std::string base = (env != nullptr && env[0] == '/') ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const uid_t uid = ::geteuid();
    const std::string folder = base + "/pictrawl-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(errno, "cannot create folder", folder);
    }
    // Opened without following a link, then checked through the open
    // descriptor, so the checks and the folder are the same object.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // With O_NOFOLLOW a link in its place fails here, and that is reported as refused.
    if (fd.get() < 0) {
        return Status(Errc::refused, folder + " is not a folder of ours: " + errno_text(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno, "cannot examine", folder);
    // An existing folder is used only when it belongs to this user and grants no group or other
    // permissions.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) {
        return Status(Errc::refused,
                      folder + " belongs to another user or others may enter it; not used");
    }
    auto gbk = utf8_to_gbk(folder + "/");
    if (!gbk)
        return Status(Errc::unsupported, folder + " has characters without a GBK form");
    return std::move(*gbk);
}

}  // namespace platform
