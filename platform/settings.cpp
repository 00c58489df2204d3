#include "platform/settings.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <list>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::string_view kSection = "settings";

// Parses a whole decimal number (blanks around it allowed) within [low, high].
template <class Int>
bool parse_number(std::string_view text, Int low, Int high, Int& out) {
    const std::string trimmed = trim_blanks(text);
    if (trimmed.empty())
        return false;
    Int value{};
    const char* first = trimmed.data();
    const char* last = trimmed.data() + trimmed.size();
    if (std::is_unsigned_v<Int> && *first == '-')
        return false;
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool parse_list(std::string_view text, std::vector<std::string>& out) {
    std::vector<std::string> items;
    for (const std::string& item : split_text(text, ",")) {
        std::string name = trim_blanks(item);
        if (!name.empty())
            items.push_back(std::move(name));
    }
    if (items.empty())
        return false;
    out = std::move(items);
    return true;
}

// The service base address is "http://", a host and a path ending in "/".
bool parse_base_address(std::string_view text, std::string& out) {
    const std::string trimmed = trim_blanks(text);
    constexpr std::string_view scheme = "http://";
    if (!starts_with_ignore_case(trimmed, scheme) || trimmed.size() <= scheme.size() ||
        trimmed[scheme.size()] == '/' || trimmed.back() != '/') {
        return false;
    }
    for (unsigned char c : trimmed) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    out = trimmed;
    return true;
}

// The user name goes into the service's statements and was matched there
// with wildcards: none of its characters may have a meaning of their own.
bool parse_user_name(std::string_view text, std::string& out) {
    constexpr std::string_view forbidden = "'%_[]\\|*";
    if (text.empty())
        return false;
    for (std::size_t pos = 0; pos < text.size(); pos += gbk_char_length(text, pos)) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (gbk_char_length(text, pos) == 1 &&
            (is_control_byte(c) || forbidden.find(static_cast<char>(c)) != std::string_view::npos))
            return false;
    }
    out = std::string(text);
    return true;
}

// Eleven distinct ASCII letters separated by ",".
bool parse_letter_list(std::string_view text, std::string& out) {
    const std::vector<std::string> letters = split_text(text, ",");
    if (letters.size() != 11)
        return false;
    std::string seen;
    for (const std::string& letter : letters) {
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])) ||
            seen.find(letter[0]) != std::string::npos)
            return false;
        seen += letter[0];
    }
    out = std::string(text);
    return true;
}

// Each of the 16 upper-case hexadecimal digits once.
bool parse_hex_order(std::string_view text, std::string& out) {
    std::string sorted(text);
    std::sort(sorted.begin(), sorted.end());
    if (sorted != "0123456789ABCDEF")
        return false;
    out = std::string(text);
    return true;
}

// Fields whose bad value must not fall back to the built-in one: the
// gateway's shared values and the user name the requests are filed under.
// A bad value leaves them empty, which their users treat as unusable.
bool emptied_when_bad(std::string_view key) {
    return key == "service_user_name" || key == "gateway_letter_list" ||
           key == "gateway_hex_reference_order";
}

void report_bad_value(std::string_view file, std::string_view key, std::string_view value) {
    platform::log_line(
        "%s: [settings] %.*s = \"%s\" is not a valid value; %s", native_path(file).c_str(),
        static_cast<int>(key.size()), key.data(), gbk_to_utf8(value).c_str(),
        emptied_when_bad(key) ? "it is left empty and the offline-download requests fail"
                              : "the built-in value is used");
}

// Reads one field by its key; each field type has its reading rule, and a
// few keys have a narrower one.
class FieldReader {
  public:
    explicit FieldReader(std::string file) : file_(std::move(file)) {}

    template <class Field>
    void read(std::string_view key, Field& field) {
        // An empty value cannot be told from a missing key: both keep the default.
        const std::string value = read_profile_string(file_, kSection, key);
        if (value.empty())
            return;
        if (parse(key, value, field))
            return;
        report_bad_value(file_, key, value);
        if (emptied_when_bad(key))
            field = Field{};
    }

  private:
    static bool parse(std::string_view key, std::string_view value, std::string& field) {
        if (key == "service_base_address")
            return parse_base_address(value, field);
        if (key == "service_user_name")
            return parse_user_name(value, field);
        if (key == "gateway_letter_list")
            return parse_letter_list(value, field);
        if (key == "gateway_hex_reference_order")
            return parse_hex_order(value, field);
        field = std::string(value);
        return true;
    }
    static bool parse(std::string_view key, std::string_view value, int& field) {
        if (key == "skin_number")
            return parse_number(value, 1, 33, field);
        if (key == "download_connections")
            return parse_number(value, 1, 64, field);
        return parse_number(value, 0, std::numeric_limits<int>::max(), field);
    }
    static bool parse(std::string_view, std::string_view value, long& field) {
        return parse_number(value, 0L, std::numeric_limits<long>::max(), field);
    }
    static bool parse(std::string_view, std::string_view value, std::size_t& field) {
        return parse_number(value, std::size_t{0}, std::numeric_limits<std::size_t>::max(), field);
    }
    static bool parse(std::string_view, std::string_view value, std::vector<std::string>& field) {
        return parse_list(value, field);
    }

    std::string file_;
};

// Same members in the same order as Settings when the field list is complete.
struct ListedFields {
#define PICTRAWL_LISTED_FIELD(name) decltype(Settings::name) name;
    PICTRAWL_SETTINGS_FIELDS(PICTRAWL_LISTED_FIELD)
#undef PICTRAWL_LISTED_FIELD
};
static_assert(sizeof(ListedFields) == sizeof(Settings),
              "a field of Settings is missing from PICTRAWL_SETTINGS_FIELDS (settings.h)");

Settings load_settings() {
    return settings_of_folder(program_folder());
}

// Every Settings object ever loaded stays alive, so a reference that a
// thread took before a reload never dangles. Reloads happen in tests only.
struct SettingsStore {
    std::mutex mutex;
    std::list<Settings> loaded;
    std::atomic<const Settings*> current{nullptr};
};

SettingsStore& store() {
    static auto* instance = new SettingsStore;  // never destroyed: read at exit
    return *instance;
}

}  // namespace

const Settings& settings() {
    auto& state = store();
    if (const Settings* current = state.current.load(std::memory_order_acquire))
        return *current;
    std::lock_guard lock(state.mutex);
    if (const Settings* current = state.current.load(std::memory_order_acquire))
        return *current;
    state.loaded.push_back(load_settings());
    state.current.store(&state.loaded.back(), std::memory_order_release);
    return state.loaded.back();
}

Settings settings_of_folder(std::string_view folder) {
    Settings s;
    const std::string file = std::string(folder) + "\\settings.ini";
    if (!file_exists(file))
        return s;
    FieldReader reader(file);
#define PICTRAWL_READ_FIELD(name) reader.read(#name, s.name);
    PICTRAWL_SETTINGS_FIELDS(PICTRAWL_READ_FIELD)
#undef PICTRAWL_READ_FIELD
    return s;
}

void reload_settings() {
    auto& state = store();
    std::lock_guard lock(state.mutex);
    state.loaded.push_back(load_settings());
    state.current.store(&state.loaded.back(), std::memory_order_release);
}

}  // namespace platform
