#include "updater/install_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/files.h"
#include "platform/hex_text.h"
#include "platform/log.h"
#include "platform/text.h"
#include "updater/update_integrity.h"

namespace updater {
namespace {

constexpr std::string_view kJournalName = "install:journal";
constexpr std::string_view kJournalMagic = "pictrawl-install 1";
constexpr std::string_view kStagedSuffix = ":pictrawl-new";
constexpr std::string_view kAsideSuffix = ":pictrawl-old";
// A journal names at most a few thousand paths.
constexpr std::size_t kJournalCap = 16u << 20;

struct Entry {
    std::string destination;
    std::string staged;
    std::string aside;
    bool had_old = false;
    bool renamed_in = false;  // this run only
};

std::string errno_text() {
    return std::strerror(errno);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool unhex(std::string_view hex, std::string& out) {
    std::optional<std::string> bytes = platform::bytes_from_hex(hex);
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

// Writes the journal atomically (temporary file, fsync, rename).
bool write_journal(const std::string& path, std::string_view state,
                   const std::vector<Entry>& entries) {
    std::string text = std::string(kJournalMagic) + "\n" + std::string(state) + "\n";
    const auto hex = [](const std::string& place) {
        return platform::hex_text(place, platform::HexCase::lower);
    };
    for (const Entry& e : entries) {
        text += (e.had_old ? "1 " : "0 ") + hex(e.destination) + " " + hex(e.staged) + " " +
                hex(e.aside) + "\n";
    }
    const std::string temp = path + ".tmp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = platform::write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool read_journal(const std::string& path, std::string& state, std::vector<Entry>& entries) {
    auto bytes = platform::read_file(platform::utf8_to_gbk_lossy(path), kJournalCap);
    if (!bytes)
        return false;
    const std::string text(bytes->begin(), bytes->end());
    const auto lines = platform::split_text(text, "\n");
    if (lines.size() < 2 || lines[0] != kJournalMagic)
        return false;
    state = lines[1];
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const auto fields = platform::split_text(lines[i], " ");
        Entry e;
        if (fields.size() != 4 || (fields[0] != "0" && fields[0] != "1") ||
            !unhex(fields[1], e.destination) || !unhex(fields[2], e.staged) ||
            !unhex(fields[3], e.aside)) {
            return false;
        }
        e.had_old = fields[0] == "1";
        entries.push_back(std::move(e));
    }
    return true;
}

// Copies `from` to the new file `to` (never a link, never an existing file).
bool copy_into_new(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[1u << 16]);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), 1u << 16);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!platform::write_all(out, buffer.get(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

// Puts the unpacked file at `staged` with its final mode.
bool stage(const InstallItem& item, const Entry& entry, std::string& message) {
    mode_t mode = item.executable ? 0755 : 0644;
    if (entry.had_old) {
        struct stat old {};
        if (::lstat(entry.destination.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
            message = entry.destination + " is no plain file";
            return false;
        }
        mode = old.st_mode & 07777;
    }
    ::unlink(entry.staged.c_str());
    if (::rename(item.source.c_str(), entry.staged.c_str()) != 0 &&
        (errno != EXDEV || !copy_into_new(item.source, entry.staged))) {
        message = "cannot stage " + entry.destination + ": " + errno_text();
        return false;
    }
    if (::chmod(entry.staged.c_str(), mode) != 0) {
        message = "cannot set the mode of " + entry.staged + ": " + errno_text();
        return false;
    }
    return true;
}

// Undoes the renames of entries[0..count) in reverse and removes every
// staged file. True when the old set is fully back.
bool roll_back(std::vector<Entry>& entries, std::size_t count) {
    bool restored = true;
    for (std::size_t i = count; i-- > 0;) {
        Entry& e = entries[i];
        if (e.had_old) {
            if (exists(e.aside) && ::rename(e.aside.c_str(), e.destination.c_str()) != 0)
                restored = false;
        } else if (e.renamed_in && ::unlink(e.destination.c_str()) != 0 && errno != ENOENT) {
            restored = false;
        }
    }
    for (const Entry& e : entries)
        ::unlink(e.staged.c_str());
    return restored;
}

std::string journal_path(const std::string& work_folder_native) {
    return work_folder_native + "/" + std::string(kJournalName);
}

}  // namespace

InstallOutcome install_files(const std::vector<InstallItem>& items,
                             const std::string& work_folder_native, const InstallProbe& probe) {
    const auto allowed = [&](std::string_view step, std::size_t item) {
        return !probe || probe(step, item);
    };
    const std::string journal = journal_path(work_folder_native);
    InstallOutcome outcome;
    // Two items for one file would move the first's new file aside over the
    // old one kept for the undo.
    std::unordered_map<std::string, std::size_t> places;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [first, added] = places.emplace(install_place_key(items[i].place), i);
        if (!added) {
            outcome.failed_item = i;
            outcome.message = items[i].place.path() + " is also the place of an earlier file";
            return outcome;
        }
    }
    std::vector<Entry> entries;
    for (const InstallItem& item : items) {
        Entry e;
        e.destination = item.place.path();
        e.staged = e.destination + std::string(kStagedSuffix);
        e.aside = e.destination + std::string(kAsideSuffix);
        e.had_old = exists(e.destination);
        entries.push_back(std::move(e));
    }
    const auto fail = [&](std::size_t item, std::string message, std::size_t renamed) {
        outcome.ok = false;
        outcome.failed_item = item;
        outcome.message = std::move(message);
        // A journal stays behind only when the old set could not be put back:
        // the next run tries again.
        if (roll_back(entries, renamed))
            ::unlink(journal.c_str());
        return outcome;
    };

    if (!allowed("journal", 0) || !write_journal(journal, "prepared", entries)) {
        outcome.message = "cannot write the install journal " + journal;
        return outcome;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string message;
        if (!allowed("stage", i) || !stage(items[i], entries[i], message))
            return fail(i, message.empty() ? "staging refused" : message, 0);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        Entry& e = entries[i];
        if (e.had_old && (!allowed("aside", i) || exists(e.aside) ||
                          ::rename(e.destination.c_str(), e.aside.c_str()) != 0)) {
            return fail(i, "cannot move " + e.destination + " aside", i);
        }
        if (!allowed("rename-in", i) || ::rename(e.staged.c_str(), e.destination.c_str()) != 0) {
            // Entry i itself: its old file is aside; put it back too.
            return fail(i, "cannot install " + e.destination, i + 1);
        }
        e.renamed_in = true;
    }
    if (!allowed("commit", 0) || !write_journal(journal, "committed", entries))
        return fail(items.empty() ? 0 : items.size() - 1, "cannot commit the install",
                    items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].had_old && allowed("drop-old", i))
            ::unlink(entries[i].aside.c_str());
    }
    ::unlink(journal.c_str());
    outcome.ok = true;
    return outcome;
}

bool recover_interrupted_install(std::string_view work_folder) {
    const std::string journal = journal_path(platform::native_path(work_folder));
    if (!exists(journal))
        return true;
    std::string state;
    std::vector<Entry> entries;
    if (!read_journal(journal, state, entries)) {
        platform::log_line("the install journal %s cannot be read; it is kept", journal.c_str());
        return false;
    }
    bool done = true;
    if (state == "committed") {
        for (const Entry& e : entries) {
            if (::unlink(e.aside.c_str()) != 0 && errno != ENOENT)
                done = false;
            ::unlink(e.staged.c_str());
        }
    } else {
        // Not committed: every destination goes back to what it was. A new
        // file was renamed in exactly when its staged copy is gone while the
        // destination exists.
        for (Entry& e : entries)
            e.renamed_in = !e.had_old && !exists(e.staged) && exists(e.destination);
        done = roll_back(entries, entries.size());
    }
    if (done)
        ::unlink(journal.c_str());
    return done;
}

}  // namespace updater
