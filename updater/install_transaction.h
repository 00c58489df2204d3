#pragma once
// Installing the files of an update, all or nothing.
//
//  1. A journal is written into the working folder (before anything in the
//     program folder changes), naming every destination, whether it held a
//     file, and the two names used beside it; its state is "staging". An
//     install whose old file's aside name ("<name>:pictrawl-old") is taken
//     is refused before this: that file is not ours to restore.
//  2. Each unpacked file is staged beside its destination ("<name>:pictrawl-new",
//     by rename, or by copy across file systems), with the mode of the file
//     it replaces (so programs stay executable), or 0755/0644 for a new file
//     by its archive entry's mode.
//  3. The journal is marked "prepared". One file after the other: the old
//     file is moved aside (never over an existing file of that name) and the
//     staged one renamed in. A failure undoes every earlier rename in
//     reverse order and removes the staged files.
//  4. The journal is marked "committed", then the files moved aside are
//     removed and the journal with them.
// A process killed at any point leaves a journal behind;
// recover_interrupted_install, run before anything else touches the working
// folder, then removes the staged files (staging), restores the old set
// (prepared) or finishes the new one (committed). Listed names can hold no
// ":", so the names beside a destination never meet another listed file.
//
// Window thread (or any single thread); never two installs at once.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/listed_file_rules.h"

namespace updater {

struct InstallItem {
    std::string name;         // GBK listed name, for the error text
    std::string source;       // native path of the unpacked, checked file
    InstallPlace place;       // where it goes
    bool executable = false;  // mode of a new file: 0755 when set, else 0644
};

struct InstallOutcome {
    bool ok = false;
    // The item that could not be installed (index into the items), when !ok.
    std::size_t failed_item = 0;
    std::string message;  // what went wrong (for stderr)
};

// Called before each step that changes a file (step names: "journal",
// "stage", "prepare", "aside", "rename-in", "commit", "drop-old"); returning false
// makes that step fail as a refusal of the file system would. For tests.
using InstallProbe = std::function<bool(std::string_view step, std::size_t item)>;

// Installs `items` in order. The journal lives in `work_folder_native`.
// Items whose places name one file (install_place_key) are refused before
// anything changes, the later one named as failed: no old file is ever
// moved aside over another kept one.
InstallOutcome install_files(const std::vector<InstallItem>& items,
                             const std::string& work_folder_native, const InstallProbe& probe = {});

// The longest file name (native UTF-8 bytes) the install can place: the
// names it gives the files beside a destination add to its name, and must
// still be file names.
std::size_t longest_installable_name();

// Restores or completes an install that a crash left behind in the working
// folder (a system path); does nothing without a journal. A journal that an
// install cannot have written (a place whose folder, links resolved, lies
// outside the program folder, names beside a destination that are not its
// own, a zero byte in a path, an unknown state) is refused as a whole
// before any entry is acted on: it is kept, nothing changes, a line goes to
// stderr. True when nothing is left to recover.
bool recover_interrupted_install(std::string_view work_folder);

}  // namespace updater
