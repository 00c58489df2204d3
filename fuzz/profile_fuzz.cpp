// Profile files: a fuzzed file in a temp folder, one write of a fuzzed
// (section, key, value), then reads. A write that is accepted reads back
// under the documented rules (the value loses surrounding white space and
// comes back through the 10,240-byte buffer, cut on a character boundary);
// a refused write leaves the file as it was; and another (section, key) reads
// the same before and after the write.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A folder of our own for the run; removed at exit.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "profile-fuzz-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A;
}

// A name as the profile layer takes it.
std::string clean_name(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32)
        name.remove_prefix(1);
    while (!name.empty() && is_space(static_cast<unsigned char>(name.back())))
        name.remove_suffix(1);
    return std::string(name);
}

// What reading gives back for a value written as `value`.
std::string value_read_back(std::string_view value) {
    while (!value.empty() && is_space(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && is_space(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    std::size_t cut = 0;
    while (cut < value.size()) {
        const std::size_t next = cut + platform::gbk_char_length(value, cut);
        if (next > platform::kProfileValueBuffer - 1)
            break;
        cut = next;
    }
    return std::string(value.substr(0, cut));
}

// True when the text survives the trip to UTF-8 and back unchanged (what a
// file with a byte order mark holds).
bool survives_utf8(std::string_view gbk) {
    const auto back = platform::utf8_to_gbk(platform::gbk_to_utf8(gbk));
    return back && *back == gbk;
}

std::string show_start(std::string_view text) {
    return fuzz::show(text.substr(0, 400)) + (text.size() > 400 ? "..." : "");
}

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const TempFolder folder;
    const std::string file = folder.path() + "/test.ini";

    FuzzedDataProvider data(bytes, size);
    const auto file_mode = data.ConsumeIntegralInRange<int>(0, 2);  // none, GBK, UTF-8
    const bool long_value = data.ConsumeBool();
    const std::string section = data.ConsumeRandomLengthString(16);
    const std::string key = data.ConsumeRandomLengthString(16);
    std::string value = data.ConsumeRandomLengthString(64);
    const std::string other_section = data.ConsumeRandomLengthString(16);
    const std::string other_key = data.ConsumeRandomLengthString(16);
    std::string content = data.ConsumeRemainingBytesAsString();
    if (long_value && !value.empty()) {
        // Values near the buffer size, where the cut must fall between
        // characters.
        while (value.size() < platform::kProfileValueBuffer - 8)
            value += value;
        value.resize(platform::kProfileValueBuffer - 8 + value.size() % 16);
    }

    std::filesystem::remove(file);
    if (file_mode != 0) {
        if (file_mode == 2)
            content.insert(0, kUtf8Mark);
        std::ofstream(file, std::ios::binary) << content;
    }
    // Fuzzed content may bring its own byte order mark.
    const bool utf8_file = file_mode != 0 && content.starts_with(kUtf8Mark);
    const std::string before = read_file_bytes(file);
    const std::string other_before = platform::read_profile_string(file, other_section, other_key);

    const platform::Status written = platform::write_profile_string(file, section, key, value);
    const auto details = [&] {
        return "section " + fuzz::show(section) + " key " + fuzz::show(key) + "\nvalue " +
               fuzz::show(value.substr(0, 80)) + " (" + std::to_string(value.size()) +
               " bytes)\nfile before " + show_start(before) + "\nfile after  " +
               show_start(read_file_bytes(file));
    };
    if (!written.ok()) {
        FUZZ_CHECK(read_file_bytes(file) == before,
                   "a refused write changed the file\n" + details());
        return 0;
    }
    FUZZ_CHECK(section.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
                   key.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos &&
                   value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
               "a line break or NUL was accepted\n" + details());

    if (!utf8_file || (survives_utf8(section) && survives_utf8(key) && survives_utf8(value))) {
        const std::string got = platform::read_profile_string(file, section, key);
        FUZZ_CHECK(got == value_read_back(value), "read back " + fuzz::show(got.substr(0, 80)) +
                                                      " (" + std::to_string(got.size()) +
                                                      " bytes)\n" + details());
    }

    const std::string s1 = clean_name(section), k1 = clean_name(key);
    const std::string s2 = clean_name(other_section), k2 = clean_name(other_key);
    const auto same = [&](const std::string& a, const std::string& b) {
        return platform::equals_ignore_case(a, b) ||
               platform::equals_ignore_case(platform::gbk_to_utf8(a), platform::gbk_to_utf8(b));
    };
    if (!(same(s1, s2) && same(k1, k2))) {
        const std::string other_after =
            platform::read_profile_string(file, other_section, other_key);
        FUZZ_CHECK(other_after == other_before,
                   "other [" + fuzz::show(other_section) + "] " + fuzz::show(other_key) + " read " +
                       fuzz::show(other_before) + " before and " + fuzz::show(other_after) +
                       " after\n" + details());
    }
    return 0;
}
