// The link scanner of the site analysis against the same rules written out
// plainly: a byte-by-byte search on character boundaries per attribute, each
// value up to its closing quote, then fragment, separators, resolution and
// the filters one after the other. The scanner's vector blocks and its
// backwards boundary walk must give exactly these links.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "downloader/site_analysis.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace {

using Links = std::vector<std::string>;

// Every character boundary of the text, walked from its start.
std::vector<bool> character_starts(std::string_view text) {
    std::vector<bool> starts(text.size() + 1, false);
    for (std::size_t i = 0; i < text.size(); i += platform::gbk_char_length(text, i))
        starts[i] = true;
    starts[text.size()] = true;
    return starts;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Schemes that name nothing the crawl can fetch, letter case ignored.
bool names_opaque_scheme(std::string_view value) {
    for (std::string_view scheme :
         {"javascript:", "vbscript:", "mailto:", "tel:", "data:", "about:"}) {
        if (value.size() < scheme.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = lower(value[i]) == scheme[i];
        if (same)
            return true;
    }
    return false;
}

Links reference_links(std::string_view text, std::string_view base, std::string_view host,
                      std::size_t max_length) {
    const std::vector<bool> starts = character_starts(text);
    Links links;
    for (std::string_view pattern : {"src=\"", "href=\"", "background=\""}) {
        for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
            if (!starts[at])
                continue;
            bool same = true;
            for (std::size_t k = 0; k < pattern.size() && same; ++k)
                same = lower(text[at + k]) == pattern[k];
            if (!same)
                continue;
            const std::size_t begin = at + pattern.size();
            std::string value;
            const std::size_t close = text.find('"', begin);
            if (close != std::string_view::npos)
                value = std::string(text.substr(begin, close - begin));
            value = value.substr(0, value.find('#'));
            // "\" as a character of its own becomes "/"; as the second byte
            // of a double-byte character it stays.
            for (std::size_t i = 0; i < value.size(); i += platform::gbk_char_length(value, i)) {
                if (value[i] == '\\')
                    value[i] = '/';
            }
            if (names_opaque_scheme(value))
                continue;
            std::string link;
            if (!value.empty() && value[0] == '/') {
                link = "http://" + std::string(host) + value;
            } else if (value.rfind("http://", 0) == 0) {
                link = value;
            } else {
                link = std::string(base) + value;
            }
            bool refused = link.size() > max_length || link.find("..") != std::string::npos;
            for (unsigned char c : link)
                refused = refused || c < 0x20 || c == 0x7F;
            if (!refused)
                links.push_back(link);
        }
    }
    return links;
}

// Prefixes the crawl really hands over, and anything else.
std::string pick_prefix(FuzzedDataProvider& data, const std::vector<std::string>& usual) {
    const auto choice = data.ConsumeIntegralInRange<std::size_t>(0, usual.size());
    if (choice < usual.size())
        return usual[choice];
    return data.ConsumeRandomLengthString(48);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string base = pick_prefix(
        data, {"http://site1/dir/", "http://site1/", "http://a.b/x.y/", "http://h/a..b/"});
    const std::string host = pick_prefix(data, {"site1", "a.b:8080", "h"});
    const auto limit_byte = data.ConsumeIntegral<std::uint8_t>();
    const std::size_t max_length = limit_byte >= 0x80 ? 2048 : limit_byte;
    const std::string text = data.ConsumeRemainingBytesAsString();

    const Links got = downloader::extract_links_from_text(text, base, host, max_length);
    const Links want = reference_links(text, base, host, max_length);
    FUZZ_CHECK(got == want, "text " + fuzz::show(text) + "\nbase " + fuzz::show(base) + " host " +
                                fuzz::show(host) + " limit " + std::to_string(max_length) +
                                "\ngot  " + fuzz::show(got) + "\nwant " + fuzz::show(want));
    return 0;
}
