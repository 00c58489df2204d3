#include "updater/install_transaction.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "platform/file_steps.h"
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
// The journal's states, in the order an install writes them.
constexpr std::string_view kStaging = "staging";
constexpr std::string_view kPrepared = "prepared";
constexpr std::string_view kCommitted = "committed";
// A journal names at most a few thousand paths.
constexpr std::size_t kJournalCap = 16u << 20;

struct Entry {
    std::string destination;
    std::string staged;
    std::string aside;
    bool had_old = false;
    bool renamed_in = false;  // this run only
};

using platform::path_exists;

bool removed_or_missing(const std::string& path) {
    const platform::Status removed = platform::remove_path(path);
    return removed || removed.code() == platform::Errc::not_found;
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
    return platform::write_file_synced(path, text).ok();
}

// Whether an entry read from a journal is one an install writes: the
// staged and aside names are the destination's own, no path holds a zero
// byte (the system would cut it there), and the destination is a name in a
// folder that, links resolved, lies inside the resolved `program` folder.
bool is_own_entry(const Entry& e, const std::string& program) {
    if (e.destination.find('\0') != std::string::npos ||
        e.staged != e.destination + std::string(kStagedSuffix) ||
        e.aside != e.destination + std::string(kAsideSuffix)) {
        return false;
    }
    const auto slash = e.destination.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string_view name = std::string_view(e.destination).substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const std::string folder = platform::resolved_native_path(e.destination.substr(0, slash));
    return !folder.empty() && is_inside_folder(folder, program);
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

// Puts the unpacked file at `staged` with its final mode.
bool stage(const InstallItem& item, const Entry& entry, std::string& message) {
    unsigned mode = item.executable ? 0755 : 0644;
    if (entry.had_old) {
        const auto old = platform::file_facts(entry.destination, platform::Links::not_followed);
        if (!old || !old->regular) {
            message = entry.destination + " is no plain file";
            return false;
        }
        mode = old->mode;
    }
    (void)platform::remove_path(entry.staged);
    if (const platform::Status moved = platform::move_file(item.source, entry.staged); !moved) {
        message = "cannot stage " + entry.destination + ": " + moved.message();
        return false;
    }
    if (const platform::Status set = platform::set_file_mode(entry.staged, mode); !set) {
        message = "cannot set the mode of " + entry.staged + ": " + set.message();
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
            if (path_exists(e.aside) && !platform::rename_path(e.aside, e.destination))
                restored = false;
        } else if (e.renamed_in && !removed_or_missing(e.destination)) {
            restored = false;
        }
    }
    for (const Entry& e : entries)
        (void)platform::remove_path(e.staged);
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
    for (std::size_t i = 0; i < items.size(); ++i) {
        Entry e;
        e.destination = items[i].place.path();
        e.staged = e.destination + std::string(kStagedSuffix);
        e.aside = e.destination + std::string(kAsideSuffix);
        e.had_old = path_exists(e.destination);
        // A file of the aside name is not ours: recovery would take it for
        // the old file and put it back.
        if (e.had_old && path_exists(e.aside)) {
            outcome.failed_item = i;
            outcome.message = e.aside + " is in the way of the old file";
            return outcome;
        }
        entries.push_back(std::move(e));
    }
    const auto fail = [&](std::size_t item, std::string message, std::size_t renamed) {
        outcome.ok = false;
        outcome.failed_item = item;
        outcome.message = std::move(message);
        // A journal stays behind only when the old set could not be put back:
        // the next run tries again.
        if (roll_back(entries, renamed))
            (void)platform::remove_path(journal);
        return outcome;
    };

    const std::string cannot_write = "cannot write the install journal " + journal;
    if (!allowed("journal", 0) || !write_journal(journal, kStaging, entries)) {
        outcome.message = cannot_write;
        return outcome;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string message;
        if (!allowed("stage", i) || !stage(items[i], entries[i], message))
            return fail(i, message.empty() ? "staging refused" : message, 0);
    }
    // From here on files are moved aside; until now recovery only has
    // staged files to remove.
    if (!allowed("prepare", 0) || !write_journal(journal, kPrepared, entries))
        return fail(0, cannot_write, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        Entry& e = entries[i];
        if (e.had_old && (!allowed("aside", i) || path_exists(e.aside) ||
                          !platform::rename_path(e.destination, e.aside))) {
            return fail(i, "cannot move " + e.destination + " aside", i);
        }
        if (!allowed("rename-in", i) || !platform::rename_path(e.staged, e.destination)) {
            // Entry i itself: its old file is aside; put it back too.
            return fail(i, "cannot install " + e.destination, i + 1);
        }
        e.renamed_in = true;
    }
    if (!allowed("commit", 0) || !write_journal(journal, kCommitted, entries))
        return fail(items.empty() ? 0 : items.size() - 1, "cannot commit the install",
                    items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].had_old && allowed("drop-old", i))
            (void)platform::remove_path(entries[i].aside);
    }
    (void)platform::remove_path(journal);
    outcome.ok = true;
    return outcome;
}

bool recover_interrupted_install(std::string_view work_folder) {
    const std::string journal = journal_path(platform::native_path(work_folder));
    // A write of the journal that never reached its rename.
    (void)platform::remove_path(journal + std::string(platform::kSyncedTempSuffix));
    if (!path_exists(journal))
        return true;
    std::string state;
    std::vector<Entry> entries;
    if (!read_journal(journal, state, entries)) {
        platform::log_line("the install journal %s cannot be read; it is kept", journal.c_str());
        return false;
    }
    // Every entry is checked before any is acted on.
    const std::string program = resolved_program_folder();
    const bool known_state = state == kStaging || state == kPrepared || state == kCommitted;
    if (!known_state || program.empty() ||
        !std::all_of(entries.begin(), entries.end(),
                     [&](const Entry& e) { return is_own_entry(e, program); })) {
        platform::log_line(
            "the install journal %s names a place outside the program folder, or is no "
            "journal of an install; nothing is changed and it is kept",
            journal.c_str());
        return false;
    }
    bool done = true;
    if (state == kCommitted) {
        for (const Entry& e : entries) {
            if (e.had_old && !removed_or_missing(e.aside))
                done = false;
            (void)platform::remove_path(e.staged);
        }
    } else if (state == kStaging) {
        // Nothing was moved aside yet: only the staged files go.
        done = roll_back(entries, 0);
    } else {
        // Prepared: every destination goes back to what it was. A new file
        // was renamed in exactly when its staged copy is gone while the
        // destination exists.
        for (Entry& e : entries)
            e.renamed_in = !e.had_old && !path_exists(e.staged) && path_exists(e.destination);
        done = roll_back(entries, entries.size());
    }
    if (done)
        (void)platform::remove_path(journal);
    return done;
}

std::size_t longest_installable_name() {
    static_assert(kStagedSuffix.size() == kAsideSuffix.size());
    return NAME_MAX - kStagedSuffix.size();
}

}  // namespace updater
