#include "downloader/site_analysis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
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

// Values with these schemes ("javascript:void(0)", "mailto:a@b") name no
// address that can be fetched; resolved against the base they would only
// make up new pages. Any other "name:" (a "thumb:a.gif") is a relative
// path like any other.
bool has_unfetchable_scheme(std::string_view value) {
    static constexpr std::string_view kSchemes[] = {
        "javascript:", "vbscript:", "mailto:", "tel:", "data:", "about:"};
    if (value.size() < 4 || value.substr(0, 11).find(':') == std::string_view::npos)
        return false;
    for (std::string_view scheme : kSchemes) {
        if (value.size() >= scheme.size() &&
            platform::equals_ignore_case(value.substr(0, scheme.size()), scheme)) {
            return true;
        }
    }
    return false;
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

// True when `value` begins with `prefix`, a "\" of the value counting as
// "/" (the first bytes of `prefix` are ASCII, so no character boundary is
// crossed).
bool starts_with_slashed(std::string_view value, std::string_view prefix) {
    if (value.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = value[i] == '\\' ? '/' : value[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool stop_requested(const StopSignal& stop) {
    return stop.is_set() || platform::shutdown_requested();
}

}  // namespace

void scan_page_links(std::string_view text, std::string_view base, std::string_view start_host,
                     std::size_t max_link_length, std::vector<PageLink>& links) {
    links.clear();
    text = text.substr(0, PageLink::kMaxOffset);
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last_quote = text.rfind('"');
    constexpr std::string_view kScheme = "http://";
    // A plain value is acceptable when its prefix is: checked once per page.
    const bool base_acceptable = is_acceptable_link(base);
    const bool host_acceptable = is_acceptable_link(start_host);
    const std::size_t host_prefix = kScheme.size() + start_host.size();

    auto take_value = [&](int index, std::size_t begin) {
        PageLink link{static_cast<std::uint32_t>(begin), 0, PageLink::Prefix::base, false,
                      static_cast<std::uint8_t>(index)};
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
                link.backslashes = platform::find_text(value, "\\") != platform::npos;
            }
        }
        link.length = static_cast<std::uint32_t>(value.size());
        if (has_unfetchable_scheme(value))
            return;

        std::size_t prefix_length = base.size();
        bool prefix_acceptable = base_acceptable;
        char prefix_last = base.empty() ? '\0' : base.back();
        if (!value.empty() && (value.front() == '/' || value.front() == '\\')) {
            link.prefix = PageLink::Prefix::host;
            prefix_length = host_prefix;
            prefix_acceptable = host_acceptable;
            prefix_last = start_host.empty() ? '/' : start_host.back();
        } else if (starts_with_slashed(value, kScheme)) {
            link.prefix = PageLink::Prefix::none;
            prefix_length = 0;
            prefix_acceptable = true;
            prefix_last = '\0';
        }
        if (prefix_length + value.size() > max_link_length || !prefix_acceptable)
            return;
        // Dots on either side of the joint make a "..".
        if (prefix_last == '.' && value.starts_with('.'))
            return;
        if (!plain && !is_acceptable_link(value))
            return;
        links.push_back(link);
    };
    find_values(text, take_value);
}

void append_page_link(std::string& out, std::string_view value, const PageLink& link,
                      std::string_view base, std::string_view start_host) {
    switch (link.prefix) {
        case PageLink::Prefix::base:
            out.append(base);
            break;
        case PageLink::Prefix::host:
            out.append("http://").append(start_host);
            break;
        case PageLink::Prefix::none:
            break;
    }
    if (link.backslashes) {
        out.append(platform::replace_all(value, "\\", "/"));
    } else {
        out.append(value);
    }
}

std::vector<std::string> extract_links_from_text(std::string_view text, std::string_view base,
                                                 std::string_view start_host,
                                                 std::size_t max_link_length) {
    std::vector<PageLink> scanned;
    scan_page_links(text, base, start_host, max_link_length, scanned);
    std::vector<std::string> links;
    visit_in_order(scanned, [&](std::size_t, const PageLink& link) {
        std::string resolved;
        append_page_link(resolved, text.substr(link.begin, link.length), link, base, start_host);
        links.push_back(std::move(resolved));
    });
    return links;
}

namespace {

// Takes a page's body as text, whatever the status: up to its first zero
// byte, where the fetch ends.
class PageSink : public BodySink {
  public:
    explicit PageSink(std::string& text) : text_(text) { text_.clear(); }
    bool accept_status(int) override { return true; }
    bool write(std::span<const std::uint8_t> bytes) override {
        const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        text_.append(bytes.begin(), zero);
        return zero == bytes.end();
    }

  private:
    std::string& text_;
};

// Fetches a page's text into `text` (its buffer is reused from page to
// page): empty when the fetch failed or was cut by the stop.
void fetch_page(HttpRequest& http, std::string_view page, const platform::net::CancelCheck& cancel,
                std::string& text) {
    PageSink sink(text);
    (void)http.fetch(page, platform::settings().page_size_cap, cancel, &sink);
    if (cancel && cancel())
        text.clear();
}

// One page of the crawl waiting for its links to be followed. Only the links
// that can still do something are kept (see crawl_page); their values are
// copied out of the page, whose text is then released, and they are resolved
// against the page's base only when their turn comes.
struct Frame {
    std::string base;
    std::string values;           // the kept values, back to back
    std::vector<PageLink> links;  // begin: offset into `values`
    std::size_t next = 0;
    // Links were dropped after the last kept one (or there are only
    // dropped ones): the crawl passes over them before the frame ends.
    bool dropped_at_end = false;
};

// Exact repeats of a value (same bytes, same prefix) within one page: an
// open-addressing table of indices into the page's scanned links, grown as
// distinct values come, so a page of one link repeated costs next to nothing.
class RepeatFilter {
  public:
    RepeatFilter(std::string_view text, const std::vector<PageLink>& links)
        : text_(text), links_(links), slots_(64, kEmpty) {}

    // True when an earlier link (given to this call before) has the same
    // value and prefix as links[index]; otherwise remembers it.
    bool seen_before(std::size_t index) {
        const PageLink& link = links_[index];
        // Runs of one link are the common repeat: no lookup for them.
        if (last_ != kEmpty && same(links_[last_], link))
            return true;
        last_ = static_cast<std::uint32_t>(index);
        for (std::size_t slot = first_slot(link);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == kEmpty) {
                slots_[slot] = static_cast<std::uint32_t>(index);
                if (++used_ * 2 > slots_.size())
                    grow();
                return false;
            }
            if (same(links_[slots_[slot]], link))
                return true;
        }
    }

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    std::string_view value_of(const PageLink& link) const {
        return text_.substr(link.begin, link.length);
    }
    bool same(const PageLink& a, const PageLink& b) const {
        return a.prefix == b.prefix && a.backslashes == b.backslashes && value_of(a) == value_of(b);
    }
    std::size_t first_slot(const PageLink& link) const {
        return (std::hash<std::string_view>()(value_of(link)) +
                static_cast<std::size_t>(link.prefix)) &
               (slots_.size() - 1);
    }
    void grow() {
        std::vector<std::uint32_t> old(slots_.size() * 2, kEmpty);
        old.swap(slots_);
        for (const std::uint32_t index : old) {
            if (index == kEmpty)
                continue;
            std::size_t slot = first_slot(links_[index]);
            while (slots_[slot] != kEmpty)
                slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = index;
        }
    }

    std::string_view text_;
    const std::vector<PageLink>& links_;
    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
    std::uint32_t last_ = kEmpty;
};

bool is_followed_kind(LinkKind kind) {
    return kind == LinkKind::page || kind == LinkKind::picture;
}

}  // namespace

int extract_page_links(HttpRequest& http, std::string_view page, std::string_view start_host,
                       std::vector<std::string>& links) {
    const std::string base = get_url_base(page);
    std::string text;
    fetch_page(http, page, {}, text);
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
    const platform::net::CancelCheck cancel = [&stop] { return stop_requested(stop); };
    const std::size_t max_link_length = platform::settings().max_link_length;
    std::vector<Frame> pending;
    // Reused from page to page and link to link.
    std::string text;
    std::vector<PageLink> scanned;
    std::string resolved;
    // Fetches a page and pushes its frame. A link is dropped here when
    // passing over it later is all the crawl would do: another host, a kind
    // it neither follows nor collects, a page already visited or a picture
    // already listed (the task's lists only grow), or an exact repeat of an
    // earlier value of the page.
    auto enter = [&](std::string address) {
        Frame frame;
        frame.base = get_url_base(address);
        fetch_page(http, address, cancel, text);
        scan_page_links(text, frame.base, start_host, max_link_length, scanned);
        RepeatFilter repeats(text, scanned);
        visit_in_order(scanned, [&](std::size_t i, PageLink link) {
            frame.dropped_at_end = true;
            if (repeats.seen_before(i))
                return;
            const std::string_view value = std::string_view(text).substr(link.begin, link.length);
            resolved.clear();
            append_page_link(resolved, value, link, frame.base, start_host);
            if (get_url_host(resolved) != start_host)
                return;
            const LinkKind kind = classify_link(resolved);
            if (!is_followed_kind(kind) ||
                (kind == LinkKind::page ? task.is_page_visited(resolved)
                                        : task.is_picture_listed(resolved))) {
                return;
            }
            link.begin = static_cast<std::uint32_t>(frame.values.size());
            frame.values.append(value);
            frame.links.push_back(link);
            frame.dropped_at_end = false;
        });
        frame.values.shrink_to_fit();
        frame.links.shrink_to_fit();
        pending.push_back(std::move(frame));
    };

    task.append_visited_page(page);
    enter(std::string(page));
    // The count shown before each link; written only when it changed.
    std::int32_t shown_count = -1;
    auto show_count = [&] {
        const std::int32_t count = task.picture_count();
        if (count != shown_count) {
            view.set_status_text(1, "  图片数量："_gbk + std::to_string(count));
            shown_count = count;
        }
    };
    while (!pending.empty()) {
        Frame& frame = pending.back();
        if (frame.next == frame.links.size()) {
            // The dropped links at the end are passed over as the kept ones
            // are: the stop is looked at and the count shown first.
            if (frame.dropped_at_end) {
                if (stop_requested(stop))
                    break;
                show_count();
            }
            pending.pop_back();
            continue;
        }
        if (stop_requested(stop))
            break;
        const PageLink& link = frame.links[frame.next++];
        std::string address;
        append_page_link(address, std::string_view(frame.values).substr(link.begin, link.length),
                         link, frame.base, start_host);
        show_count();
        const LinkKind kind = classify_link(address);
        if (kind == LinkKind::page) {
            if (task.append_page_if_not_visited(address))
                enter(std::move(address));
        } else if (task.append_picture_if_new(address)) {
            task.advance_row_counter();
            view.append_row("图片文件"_gbk, address, "分析完毕"_gbk);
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
