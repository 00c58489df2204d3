#include "downloader/site_analysis.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "downloader/address_routines.h"
#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "downloader/task_view.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace downloader {

using namespace platform::literals;

namespace {

// --- link scanner ------------------------------------------------------------
//
// An attribute pattern ("src", "href" or "background", then "=" and a double
// quote) ends in the two bytes =" , which are never part of a GBK double-byte
// character. The scanner finds every =" with a vector compare, checks the
// name before it, and only then checks that the name starts on a character
// boundary. Bytes below 0x40, 0x7F and 0xFF are never lead or trail bytes, so
// the boundary check walks back to the nearest such byte and forward again:
// every walk stops at the previous =" at the latest, which keeps the scan
// linear in the text.
//
// A value is then read up to its closing quote in the same vector fashion,
// noting on the way whether it holds "..", or anything that needs the slower
// general treatment ("#", "\", a control byte).

enum AttributeIndex { kSrc = 0, kHref = 1, kBackground = 2, kAttributeCount = 3 };

constexpr bool is_sync_byte(unsigned char b) {
    return b < 0x40 || b == 0x7F || b == 0xFF;
}

bool on_char_boundary(const unsigned char* d, std::size_t pos) {
    std::size_t start = pos;
    while (start > 0 && !is_sync_byte(d[start - 1]))
        --start;
    while (start < pos) {
        start += platform::is_gbk_lead(d[start]) && platform::is_gbk_trail(d[start + 1]) ? 2 : 1;
    }
    return start == pos;
}

// True when the bytes before `end` spell `name` (lower case) in any case.
// OR-ing 0x20 maps exactly the two cases of a letter onto the lower one.
bool name_before(const unsigned char* d, std::size_t end, std::string_view name) {
    if (end < name.size())
        return false;
    const unsigned char* p = d + end - name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((p[i] | 0x20) != static_cast<unsigned char>(name[i]))
            return false;
    }
    return true;
}

// `quote` is the position of a double quote right after an "=". Hands the
// attribute's index and the position where its value begins to `sink`.
template <class Sink>
void take_candidate(const unsigned char* d, std::size_t quote, Sink& sink) {
    const std::size_t equals = quote - 1;
    if (equals == 0)
        return;
    int index;
    std::size_t name_length;
    switch (d[equals - 1] | 0x20) {
        case 'c':
            if (!name_before(d, equals, "src"))
                return;
            index = kSrc;
            name_length = 3;
            break;
        case 'f':
            if (!name_before(d, equals, "href"))
                return;
            index = kHref;
            name_length = 4;
            break;
        case 'd':
            if (!name_before(d, equals, "background"))
                return;
            index = kBackground;
            name_length = 10;
            break;
        default:
            return;
    }
    if (!on_char_boundary(d, equals - name_length))
        return;
    sink(index, quote + 1);
}

// Every value, in the order of the text, while its bytes are still in the
// cache.
template <class Sink>
void find_values(std::string_view text, Sink& sink) {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i equals = _mm_set1_epi8('=');
    for (; i + 32 <= n; i += 32) {
        const auto* at = reinterpret_cast<const __m128i*>(d + i);
        const auto* before = reinterpret_cast<const __m128i*>(d + i - 1);
        const __m128i hit0 = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(at), quote),
                                           _mm_cmpeq_epi8(_mm_loadu_si128(before), equals));
        const __m128i hit1 = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(at + 1), quote),
                                           _mm_cmpeq_epi8(_mm_loadu_si128(before + 1), equals));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hit0)) |
                    (static_cast<std::uint32_t>(_mm_movemask_epi8(hit1)) << 16);
        while (mask != 0) {
            take_candidate(d, i + static_cast<std::size_t>(__builtin_ctz(mask)), sink);
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (d[i] == '"' && d[i - 1] == '=')
            take_candidate(d, i, sink);
    }
}

constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);

struct ValueScan {
    std::size_t end;  // the closing quote (meaningful when plain and not dot_dot)
    bool plain;       // no "#", "\\" or control byte before the closing quote
    bool dot_dot;     // ".." before the closing quote (meaningful when plain)
};

constexpr bool is_special_byte(unsigned char b) {
    return b == '#' || b == '\\' || platform::is_control_byte(b);
}

// Reads the value that begins at `begin` up to its closing quote, which must
// exist. Stops early at the first special byte (plain = false) or "..".
ValueScan scan_value(const unsigned char* d, std::size_t n, std::size_t begin) {
    std::size_t i = begin;
    bool previous_dot = false;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i control_max = _mm_set1_epi8(0x1F);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, hash), _mm_cmpeq_epi8(x, backslash)),
            _mm_or_si128(_mm_cmpeq_epi8(x, del), _mm_cmpeq_epi8(_mm_min_epu8(x, control_max), x)));
        const auto quotes = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quote)));
        const auto specials = static_cast<std::uint32_t>(_mm_movemask_epi8(special));
        const auto dots = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, dot)));
        const std::uint32_t inside = quotes ? (quotes & (0u - quotes)) - 1 : 0xFFFFu;
        if (specials & inside)
            return {kNoEnd, false, false};
        const std::uint32_t value_dots = dots & inside;
        if ((value_dots & (value_dots >> 1)) || (previous_dot && (value_dots & 1u))) {
            // Drop it; the end does not matter any more.
            return {i, true, true};
        }
        if (quotes)
            return {i + static_cast<std::size_t>(__builtin_ctz(quotes)), true, false};
        previous_dot = (value_dots >> 15) & 1u;
    }
#endif
    bool dot_dot = false;
    for (; i < n; ++i) {
        const unsigned char b = d[i];
        if (b == '"')
            return {i, true, dot_dot};
        if (is_special_byte(b))
            return {kNoEnd, false, false};
        if (b == '.') {
            dot_dot = dot_dot || previous_dot;
            previous_dot = true;
        } else {
            previous_dot = false;
        }
    }
    return {kNoEnd, true, dot_dot};
}

// A value such as "javascript:void(0)" or "mailto:a@b" names no address of
// the site; resolved against the base it would only make up new pages.
bool has_opaque_scheme(std::string_view value) {
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (value.empty() || !is_alpha(value[0]))
        return false;
    std::size_t i = 1;
    while (i < value.size() && (is_alpha(value[i]) || (value[i] >= '0' && value[i] <= '9') ||
                                value[i] == '+' || value[i] == '-' || value[i] == '.')) {
        ++i;
    }
    if (i == value.size() || value[i] != ':')
        return false;
    return value.substr(i + 1, 2) != "//";
}

// No "..", no control byte.
bool is_acceptable_link(std::string_view link) {
    for (std::size_t i = 0; i < link.size(); ++i) {
        const auto b = static_cast<unsigned char>(link[i]);
        if (platform::is_control_byte(b))
            return false;
        if (b == '.' && i + 1 < link.size() && link[i + 1] == '.')
            return false;
    }
    return true;
}

bool stop_requested(const StopSignal& stop) {
    return stop.is_set() || platform::shutdown_requested();
}

}  // namespace

std::vector<std::string> extract_links_from_text(std::string_view text, std::string_view base,
                                                 std::string_view start_host,
                                                 std::size_t max_link_length) {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last_quote = text.rfind('"');
    constexpr std::string_view kScheme = "http://";
    // A plain value is acceptable when its prefix is: checked once per page.
    const bool base_acceptable = is_acceptable_link(base);
    const bool host_acceptable = is_acceptable_link(start_host);

    std::array<std::vector<std::string>, kAttributeCount> found;
    std::string slashed;
    auto take_value = [&](int index, std::size_t begin) {
        std::string_view value;  // no closing quote: the value is empty
        bool plain = true;
        if (last_quote != std::string_view::npos && last_quote >= begin) {
            const ValueScan scan = scan_value(d, text.size(), begin);
            if (scan.plain && scan.dot_dot)
                return;
            if (scan.plain) {
                value = text.substr(begin, scan.end - begin);
            } else {
                plain = false;
                value = text.substr(begin, text.find('"', begin) - begin);
                value = value.substr(0, value.find('#'));
                if (value.find('\\') != std::string_view::npos) {
                    slashed = platform::replace_all(value, "\\", "/");
                    value = slashed;
                }
            }
        }
        if (has_opaque_scheme(value))
            return;

        std::string_view prefix;
        std::string_view prefix_host;
        bool prefix_acceptable = true;
        if (!value.empty() && value.front() == '/') {
            prefix = kScheme;
            prefix_host = start_host;
            prefix_acceptable = host_acceptable;
        } else if (!value.starts_with(kScheme)) {
            prefix = base;
            prefix_acceptable = base_acceptable;
        }
        const std::size_t length = prefix.size() + prefix_host.size() + value.size();
        if (length > max_link_length)
            return;
        std::string link;
        link.reserve(length);
        link.append(prefix).append(prefix_host).append(value);
        if (plain) {
            const bool joined_dots = link.size() > value.size() && value.starts_with('.') &&
                                     link[link.size() - value.size() - 1] == '.';
            if (!prefix_acceptable || joined_dots)
                return;
        } else if (!is_acceptable_link(link)) {
            return;
        }
        found[static_cast<std::size_t>(index)].push_back(std::move(link));
    };
    find_values(text, take_value);

    std::vector<std::string> links = std::move(found[kSrc]);
    links.reserve(links.size() + found[kHref].size() + found[kBackground].size());
    for (auto* rest : {&found[kHref], &found[kBackground]}) {
        std::move(rest->begin(), rest->end(), std::back_inserter(links));
    }
    return links;
}

int extract_page_links(HttpRequest& http, std::string_view page, std::string_view start_host,
                       std::vector<std::string>& links) {
    const std::string base = get_url_base(page);
    const WebResult result = http.fetch(page, platform::settings().page_size_cap);
    std::string_view text(reinterpret_cast<const char*>(result.body.data()), result.body.size());
    text = text.substr(0, text.find('\0'));
    links = extract_links_from_text(text, base, start_host, platform::settings().max_link_length);
    return static_cast<int>(links.size());
}

bool is_page_visited(const DownloadTask& task, std::string_view address) {
    return task.is_page_visited(address);
}

bool is_picture_listed(const DownloadTask& task, std::string_view address) {
    return task.is_picture_listed(address);
}

void crawl_page(std::string_view page, std::string_view start_host, const StopSignal& stop,
                DownloadTask& task, HttpRequest& http, TaskView& view) {
    struct Frame {
        std::string page;
        std::vector<std::string> links;
        std::size_t next = 0;
    };
    std::vector<Frame> pending;
    auto enter = [&](std::string address) {
        Frame frame{std::move(address), {}, 0};
        extract_page_links(http, frame.page, start_host, frame.links);
        pending.push_back(std::move(frame));
    };

    task.append_visited_page(page);
    enter(std::string(page));
    // The count shown before each link; written only when it changed.
    std::int32_t shown_count = -1;
    while (!pending.empty()) {
        Frame& frame = pending.back();
        if (frame.next == frame.links.size()) {
            pending.pop_back();
            continue;
        }
        if (stop_requested(stop))
            break;
        std::string link = std::move(frame.links[frame.next++]);

        const std::int32_t count = task.picture_count();
        if (count != shown_count) {
            view.set_status_text(1, "  图片数量："_gbk + std::to_string(count));
            shown_count = count;
        }
        if (get_url_host(link) != start_host)
            continue;
        const LinkKind kind = classify_link(link);
        if (kind == LinkKind::page) {
            if (task.append_page_if_not_visited(link))
                enter(std::move(link));
        } else if (kind == LinkKind::picture && task.append_picture_if_new(link)) {
            task.advance_row_counter();
            view.append_row("图片文件"_gbk, link, "分析完毕"_gbk);
        }
    }
}

void run_site_analysis(DownloadTask& task, HttpRequest& http, TaskView& view) {
    run_site_analysis(task, http, view, task.begin_run());
}

void run_site_analysis(DownloadTask& task, HttpRequest& http, TaskView& view,
                       const std::shared_ptr<const StopSignal>& stop) {
    task.set_task_folder(platform::program_folder() + "\\" + "工程项目"_gbk + "\\" +
                         task.task_name() + "\\");
    const std::string start_address = task.start_address();
    const std::string start_host = get_url_host(start_address);
    task.set_start_host(start_host);

    crawl_page(start_address, start_host, *stop, task, http, view);

    if (platform::shutdown_requested()) {
        // The window may be gone: leave it alone.
        task.end_run(stop, false);
        return;
    }
    if (stop->is_set()) {
        view.show_message("分析任务已经停止！"_gbk);
        view.set_button_enabled(ToolbarButton::start_download, true);
        view.set_button_enabled(ToolbarButton::open_folder, true);
        task.end_run(stop, false);
    } else {
        view.show_message(
            "分析任务已经完成，下面开始下载数据！\r\n请点击[ 开始下载 ]进行图片文件取回！"_gbk);
        task.end_run(stop, true);
        view.set_button_enabled(ToolbarButton::open_folder, true);
        view.set_button_enabled(ToolbarButton::start_download, true);
    }
}

void run_analysis_thread(DownloadTask& task, HttpRequest& http, TaskView& view,
                         const std::shared_ptr<const StopSignal>& stop) {
    run_site_analysis(task, http, view, stop);
}

bool start_analysis_thread(DownloadTask& task, HttpRequest& http, TaskView& view) {
    return start_run_on_worker(task, [&task, &http, &view](const auto& stop) {
        run_analysis_thread(task, http, view, stop);
    });
}

}  // namespace downloader
