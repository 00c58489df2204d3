#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

// A file that starts with the UTF-8 byte order mark is read and written as
// UTF-8 (the original platform read such files too); any other as GBK.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Serialises read-modify-write of profile files within the process, so two
// threads writing values into one file never lose each other's value.
std::mutex& write_mutex() {
    static auto* instance = new std::mutex;  // never destroyed: writes may run at exit
    return *instance;
}

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A;
}

// Section and key names as the caller gives them: leading bytes of value 32
// or less go, and so do trailing blanks (which the file's own names lose
// when they are read), so a name written can always be read back.
std::string_view clean_name(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32)
        name.remove_prefix(1);
    while (!name.empty() && is_space(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
    return name;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && is_space(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && is_space(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool holds_line_break_or_nul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// One line of the file as it stands, with what it means.
struct Line {
    std::size_t begin = 0;  // offset of the first byte
    std::size_t end = 0;    // offset after the line break (or the end of the file)
    enum Kind { blank, section, key, other } kind = blank;
    std::string_view name;   // section or key name (file encoding)
    std::string_view value;  // key value (file encoding)
};

class ProfileText {
  public:
    explicit ProfileText(std::string bytes) : bytes_(std::move(bytes)) {
        if (bytes_.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
            utf8_ = true;
            start_ = kUtf8Mark.size();
        }
        parse();
    }

    bool utf8() const { return utf8_; }
    const std::string& bytes() const { return bytes_; }
    const std::vector<Line>& lines() const { return lines_; }

    // GBK text of the system -> the file's encoding, and back.
    std::string to_file(std::string_view gbk) const {
        return utf8_ ? gbk_to_utf8(gbk) : std::string(gbk);
    }
    std::string from_file(std::string_view raw) const {
        return utf8_ ? utf8_to_gbk_lossy(raw) : std::string(raw);
    }

    bool same_name(std::string_view a, std::string_view b) const {
        return equals_ignore_case(a, b);
    }

    // Index of the first section line named `section`, or nullopt.
    std::optional<std::size_t> find_section(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Line::section && same_name(lines_[i].name, section))
                return i;
        }
        return std::nullopt;
    }

    // Index after the last line of the section that starts at `header`.
    std::size_t section_end(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != Line::section)
            ++i;
        return i;
    }

    std::optional<std::size_t> find_key(std::size_t header, std::string_view key) const {
        const std::size_t end = section_end(header);
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines_[i].kind == Line::key && same_name(lines_[i].name, key))
                return i;
        }
        return std::nullopt;
    }

    // Indexes every section and key name, so that lookup() costs constant
    // time whatever the size of the file. Names that match without regard to
    // letter case fold to one text (the folding steps over double-byte
    // characters as the comparison does), and the first line of a name wins.
    void build_index() {
        std::optional<std::size_t> header;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const Line& line = lines_[i];
            if (line.kind == Line::section) {
                header = i;
                sections_.emplace(to_lower_ascii(line.name), i);
            } else if (line.kind == Line::key && header) {
                keys_.emplace(key_index_name(*header, line.name), i);
            }
        }
        indexed_ = true;
    }

    // The value line of `key` in the first section named `section` (file
    // encoding), as find_section and find_key give it.
    std::optional<std::size_t> lookup(std::string_view section, std::string_view key) const {
        if (!indexed_) {
            const auto header = find_section(section);
            return header ? find_key(*header, key) : std::nullopt;
        }
        const auto header = sections_.find(to_lower_ascii(section));
        if (header == sections_.end() || !same_name(lines_[header->second].name, section))
            return std::nullopt;
        const auto line = keys_.find(key_index_name(header->second, key));
        if (line == keys_.end() || !same_name(lines_[line->second].name, key))
            return std::nullopt;
        return line->second;
    }

  private:
    // Finds the byte `c` (below 0x80) outside double-byte characters.
    std::size_t find_last(std::string_view s, char c) const {
        if (utf8_)
            return s.rfind(c);
        return rfind_text(s, std::string_view(&c, 1));
    }
    std::size_t find_first(std::string_view s, char c) const {
        if (utf8_)
            return s.find(c);
        return find_text(s, std::string_view(&c, 1));
    }

    void parse() {
        const std::string_view all = bytes_;
        std::size_t pos = start_;
        while (pos < all.size()) {
            Line line;
            line.begin = pos;
            std::size_t newline = all.find('\n', pos);
            line.end = newline == std::string_view::npos ? all.size() : newline + 1;
            pos = line.end;
            std::string_view text = trim_spaces(all.substr(line.begin, line.end - line.begin));
            if (text.empty()) {
                lines_.push_back(line);
                continue;
            }
            if (text.front() == '[') {
                const std::size_t close = find_last(text, ']');
                if (close != std::string_view::npos && close > 0) {
                    line.kind = Line::section;
                    line.name = text.substr(1, close - 1);
                    lines_.push_back(line);
                    continue;
                }
            }
            line.kind = Line::key;
            const std::size_t equals = find_first(text, '=');
            if (equals == std::string_view::npos) {
                line.name = text;
            } else {
                line.name = trim_spaces(text.substr(0, equals));
                line.value = trim_spaces(text.substr(equals + 1));
            }
            lines_.push_back(line);
        }
    }

    static std::string key_index_name(std::size_t header, std::string_view key) {
        std::string name(sizeof header, '\0');
        std::memcpy(name.data(), &header, sizeof header);
        return name + to_lower_ascii(key);
    }

    std::string bytes_;
    bool utf8_ = false;
    std::size_t start_ = 0;
    std::vector<Line> lines_;
    bool indexed_ = false;
    std::unordered_map<std::string, std::size_t> sections_;  // folded name -> first header
    std::unordered_map<std::string, std::size_t> keys_;      // header + folded key -> line
};

// Largest size that fits the value buffer with its closing zero byte,
// without cutting a double-byte character in two.
std::string clip_to_buffer(std::string value) {
    const std::size_t nul = value.find('\0');
    if (nul != std::string::npos)
        value.resize(nul);
    constexpr std::size_t limit = kProfileValueBuffer - 1;
    if (value.size() <= limit)
        return value;
    std::size_t cut = 0;
    while (cut < value.size()) {
        const std::size_t next = cut + gbk_char_length(value, cut);
        if (next > limit)
            break;
        cut = next;
    }
    value.resize(cut);
    return value;
}

// True when the lines that a write puts into a file of this encoding read
// back as the same section and key. Not so for a section name whose last
// byte is a lead byte (it joins the closing "]" into one character), a key
// holding "=" (the name ends there) or a key opening with "[" whose line also
// holds a "]" (it reads as a section line). Such a write would report success
// and then read as missing, or land its key in another section.
bool names_read_back(bool utf8, const std::string& section_raw, const std::string& key_raw,
                     const std::string& value_raw) {
    std::string probe = utf8 ? std::string(kUtf8Mark) : std::string();
    probe += "[" + section_raw + "]\r\n" + key_raw + "=" + value_raw + "\r\n";
    const ProfileText text(std::move(probe));
    const std::vector<Line>& lines = text.lines();
    return lines.size() == 2 && lines[0].kind == Line::section && lines[0].name == section_raw &&
           lines[1].kind == Line::key && lines[1].name == key_raw;
}

// The first checks of every write: no line break or NUL anywhere, and
// non-empty names once cleaned (which they are afterwards).
Status clean_written_names(std::string_view& section, std::string_view& key,
                           std::string_view value) {
    if (holds_line_break_or_nul(section) || holds_line_break_or_nul(key) ||
        holds_line_break_or_nul(value)) {
        return {Errc::refused, "a profile name or value cannot hold CR, LF or NUL"};
    }
    section = clean_name(section);
    key = clean_name(key);
    if (section.empty() || key.empty())
        return {Errc::invalid_argument, "empty profile section or key name"};
    return {};
}

std::optional<std::string> load(std::string_view file) {
    auto bytes = read_file(file, kProfileFileCap);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::atomic<std::size_t> g_parsed_files{0};

}  // namespace

// A file's parsed copy: its text with every name indexed.
struct ProfileSnapshot {
    explicit ProfileSnapshot(std::string bytes) : text(std::move(bytes)) {
        text.build_index();
        g_parsed_files.fetch_add(1, std::memory_order_relaxed);
    }
    ProfileText text;
};

namespace {

// What tells one state of a file from another: the file itself (device,
// inode) and what changes with its contents (size, modification and change
// times).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileIdentity> identity_of(const std::string& native) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

timespec wall_clock_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A file changed shortly before its copy was read may change again without
// its times showing it (some file systems keep times of 1 or 2 s): such a
// copy is used only after a comparison of the bytes, until its file has
// been unchanged this long when it is read.
constexpr time_t kTimeStampSlack = 2;

// The parsed copies of the files read last, newest first.
class ProfileCache {
  public:
    static ProfileCache& instance() {
        static auto* cache = new ProfileCache;  // never destroyed: reads may run at exit
        return *cache;
    }

    std::shared_ptr<const ProfileSnapshot> load(std::string_view file) {
        if (file.empty())
            return empty();
        const std::string native = native_path(file);
        const auto before = identity_of(native);
        if (!before)
            return empty();
        std::shared_ptr<const ProfileSnapshot> known;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(entries_.begin(), entries_.end(),
                                         [&](const Entry& e) { return e.native == native; });
            if (it != entries_.end() && it->identity == *before) {
                if (settled(*it)) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->copy;
                }
                known = it->copy;
            }
        }
        const timespec read_at = wall_clock_now();
        auto bytes = platform::load(file);
        if (!bytes)
            return empty();
        // The bytes belong to the identity seen before only when the file
        // did not change while it was read.
        const auto after = identity_of(native);
        std::shared_ptr<const ProfileSnapshot> copy =
            known && known->text.bytes() == *bytes
                ? known
                : std::make_shared<const ProfileSnapshot>(std::move(*bytes));
        if (after && *after == *before)
            remember(native, *before, copy, read_at);
        return copy;
    }

  private:
    static std::shared_ptr<const ProfileSnapshot> empty() {
        static const auto* none = new std::shared_ptr<const ProfileSnapshot>(
            std::make_shared<const ProfileSnapshot>(std::string()));
        return *none;
    }

    struct Entry {
        std::string native;
        FileIdentity identity;
        std::shared_ptr<const ProfileSnapshot> copy;
        timespec read_at{};  // when the bytes of `copy` were last read
    };

    static bool settled(const Entry& e) {
        return e.identity.changed.tv_sec + kTimeStampSlack < e.read_at.tv_sec;
    }

    void remember(const std::string& native, const FileIdentity& identity,
                  std::shared_ptr<const ProfileSnapshot> copy, timespec read_at) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.native == native; });
        entries_.push_front({native, identity, std::move(copy), read_at});
        if (entries_.size() > kEntries)
            entries_.pop_back();
    }

    // A few files are read again and again: the settings, the two update lists.
    static constexpr std::size_t kEntries = 4;
    std::mutex mutex_;
    std::list<Entry> entries_;
};

}  // namespace

std::shared_ptr<const ProfileSnapshot> load_profile(std::string_view file) {
    return ProfileCache::instance().load(file);
}

std::shared_ptr<const ProfileSnapshot> parse_profile(std::string bytes) {
    return std::make_shared<const ProfileSnapshot>(std::move(bytes));
}

std::string folded_profile_name(std::string_view name) {
    return to_lower_ascii(clean_name(name));
}

std::string read_profile_string(const ProfileSnapshot& profile, std::string_view section,
                                std::string_view key) {
    section = clean_name(section);
    key = clean_name(key);
    if (section.empty() || key.empty())
        return {};
    const ProfileText& text = profile.text;
    const auto line = text.lookup(text.to_file(section), text.to_file(key));
    if (!line)
        return {};
    return clip_to_buffer(text.from_file(text.lines()[*line].value));
}

std::string read_profile_string(std::string_view file, std::string_view section,
                                std::string_view key) {
    section = clean_name(section);
    key = clean_name(key);
    if (file.empty() || section.empty() || key.empty())
        return {};
    return read_profile_string(*load_profile(file), section, key);
}

std::size_t profile_files_parsed() {
    return g_parsed_files.load(std::memory_order_relaxed);
}

Status write_profile_string(std::string_view file, std::string_view section, std::string_view key,
                            std::string_view value) {
    if (file.empty())
        return {Errc::invalid_argument, "empty profile file name"};
    if (Status names = clean_written_names(section, key, value); !names.ok())
        return names;

    std::lock_guard lock(write_mutex());
    std::string bytes;
    if (file_exists(file)) {
        auto loaded = read_file(file, kProfileFileCap);
        if (!loaded)
            return loaded.status();
        bytes.assign(loaded->begin(), loaded->end());
    }
    const ProfileText profile(std::move(bytes));
    const std::string& old = profile.bytes();
    const std::string section_raw = profile.to_file(section);
    const std::string key_raw = profile.to_file(key);
    const std::string value_raw = profile.to_file(value);
    if (!names_read_back(profile.utf8(), section_raw, key_raw, value_raw)) {
        return {Errc::refused, "a profile section or key name that its line would not give back"};
    }

    std::string updated;
    const auto header = profile.find_section(section_raw);
    if (!header) {
        // A new section goes to the end of the file.
        updated = old;
        if (!updated.empty() && updated.back() != '\n')
            updated += "\r\n";
        updated += "[" + section_raw + "]\r\n" + key_raw + "=" + value_raw + "\r\n";
    } else if (const auto found = profile.find_key(*header, key_raw)) {
        // An existing key is replaced where it stands, keeping its name.
        const Line& line = profile.lines()[*found];
        if (line.value == value_raw)
            return {};
        updated = old.substr(0, line.begin) + std::string(line.name) + "=" + value_raw + "\r\n" +
                  old.substr(line.end);
    } else {
        // A new key goes after the last non-blank line of its section, so
        // the blank lines that part sections stay where they are.
        std::size_t last = *header;
        for (std::size_t i = *header + 1; i < profile.section_end(*header); ++i) {
            if (profile.lines()[i].kind != Line::blank)
                last = i;
        }
        const Line& after = profile.lines()[last];
        std::string head = old.substr(0, after.end);
        if (head.empty() || head.back() != '\n')
            head += "\r\n";
        updated = head + key_raw + "=" + value_raw + "\r\n" + old.substr(after.end);
    }
    if (updated.size() > kProfileFileCap) {
        return {Errc::too_large, "the profile file would grow past its size cap"};
    }
    return write_file(file, updated);
}

Status ProfileBuilder::set(std::string_view section, std::string_view key, std::string_view value) {
    if (Status names = clean_written_names(section, key, value); !names.ok())
        return names;
    // The section written last is the likeliest: the values of one section
    // mostly come one after the other.
    Section* target = nullptr;
    std::string folded;
    if (last_ < sections_.size() && equals_ignore_case(sections_[last_].name, section)) {
        target = &sections_[last_];
    } else {
        folded = to_lower_ascii(section);
        if (const auto found = by_name_.find(folded); found != by_name_.end()) {
            last_ = found->second;
            target = &sections_[last_];
        }
    }
    // A section line reads back on its own, and so does a key line unless the
    // key opens with "[" (then its value decides): what passed once need not
    // be checked again.
    const std::string key_raw(key);
    const bool key_checkable_alone = !key_raw.starts_with('[');
    const bool key_known = key_checkable_alone && keys_read_back_.contains(key_raw);
    if (target == nullptr || !key_known) {
        if (!names_read_back(false, std::string(section), key_raw, std::string(value))) {
            return {Errc::refused,
                    "a profile section or key name that its line would not give back"};
        }
        if (key_checkable_alone)
            keys_read_back_.insert(key_raw);
    }

    // The value of an existing key: its place in the section's lines. Keys
    // hold no "=" and values no line break, so the lines split plainly.
    std::size_t value_at = std::string::npos;
    std::size_t value_length = 0;
    if (target != nullptr) {
        const std::string& lines = target->lines;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at);
            const std::size_t equals = lines.find('=', at);
            if (equals_ignore_case(std::string_view(lines).substr(at, equals - at), key_raw)) {
                value_at = equals + 1;
                value_length = end - value_at;
                break;
            }
            at = end + 2;
        }
    }
    // Size of text() with this value: "[name]\r\n" and "key=value\r\n".
    std::size_t next = size_;
    if (target == nullptr) {
        next += section.size() + 4 + key_raw.size() + value.size() + 3;
    } else if (value_at == std::string::npos) {
        next += key_raw.size() + value.size() + 3;
    } else {
        next = next - value_length + value.size();
    }
    if (next > kProfileFileCap)
        return {Errc::too_large, "the profile file would grow past its size cap"};

    if (target == nullptr) {
        last_ = sections_.size();
        by_name_.emplace(std::move(folded), last_);
        target = &sections_.emplace_back();
        target->name = std::string(section);
        // Room for a few lines at once: growing a section line by line would
        // cost much of the build.
        target->lines.reserve(128);
    }
    if (value_at == std::string::npos) {
        target->lines.append(key_raw).append(1, '=').append(value).append("\r\n");
    } else {
        target->lines.replace(value_at, value_length, value);  // the key keeps its first name
    }
    size_ = next;
    return {};
}

std::string ProfileBuilder::text() const {
    std::string out;
    out.reserve(size_);
    for (const Section& section : sections_)
        out.append(1, '[').append(section.name).append("]\r\n").append(section.lines);
    return out;
}

}  // namespace platform
