#pragma once
// The site analysis: walks the pages of one host depth first from the task's
// start address, collects its picture addresses into the task and shows each
// new picture as a list-view row. It runs on a worker thread of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace downloader {

class DownloadTask;
class HttpRequest;
class StopSignal;
class TaskView;

// Starts run_analysis_thread on a worker with a run begun here
// (start_run_on_worker); false when no thread could be made. The three
// objects must outlive the worker (the program stops and joins its workers
// before releasing them).
bool start_analysis_thread(DownloadTask& task, HttpRequest& http, TaskView& view);

// Thread entry of the analysis worker; runs run_site_analysis for `stop`.
void run_analysis_thread(DownloadTask& task, HttpRequest& http, TaskView& view,
                         const std::shared_ptr<const StopSignal>& stop);

// One whole analysis: sets the task folder and start host, crawls from the
// start address, then shows the closing message and sets the toolbar.
// Once the program's shutdown has been requested it ends without a message.
// The run is `stop`, begun by the caller, or one begun here.
void run_site_analysis(DownloadTask& task, HttpRequest& http, TaskView& view);
void run_site_analysis(DownloadTask& task, HttpRequest& http, TaskView& view,
                       const std::shared_ptr<const StopSignal>& stop);

// Crawls `page` and, depth first, every page of `start_host` it leads to that
// was not visited yet. The pending pages live in an explicit stack, not on
// the thread's stack, so no site is too deep; each holds only the links that
// can still do something (no repeats, no other hosts, nothing visited or
// listed already), with their values copied out of the page and resolved
// when their turn comes, so the pending crawl holds less than its pages did.
// Ends early, before the next link, once `stop` is set or the program is
// shutting down; the page being fetched then gives no links (its transfer is
// cut at once).
void crawl_page(std::string_view page, std::string_view start_host, const StopSignal& stop,
                DownloadTask& task, HttpRequest& http, TaskView& view);

// Fetches `page` and puts its links into `links` (replacing what was there);
// returns their number. A failed fetch gives no links.
int extract_page_links(HttpRequest& http, std::string_view page, std::string_view start_host,
                       std::vector<std::string>& links);

// The links of a page text, in the order of discovery: the double-quoted
// values of every attribute whose name ends in "src", then "href", then
// "background" (letter case ignored, matched on GBK character boundaries),
// duplicates included. A value loses its fragment, "\" becomes "/", and it
// is resolved: "/..." against "http://" + start_host, "http://..." as it
// stands, anything else against `base`. Dropped: values whose scheme names
// nothing that can be fetched (javascript:, vbscript:, mailto:, tel:, data:,
// about:, letter case ignored), links holding "..", a control byte, or more
// than `max_link_length` bytes.
std::vector<std::string> extract_links_from_text(std::string_view text, std::string_view base,
                                                 std::string_view start_host,
                                                 std::size_t max_link_length);

// A link of extract_links_from_text as the scanner gives it: where its value
// (fragment cut off) stands in the page text and what it is resolved
// against. Twelve bytes a link, nothing copied: the crawl keeps pages'
// links in this form.
struct PageLink {
    enum class Prefix : std::uint8_t {
        base,  // the page's base
        host,  // "http://" + start host
        none,  // the value is the whole address
    };
    // Texts are scanned up to this many bytes (far past any page cap).
    static constexpr std::size_t kMaxOffset = 0xFFFFFFFFu;

    std::uint32_t begin;
    std::uint32_t length;
    Prefix prefix;
    bool backslashes;        // the value holds a "\\" that stands for "/"
    std::uint8_t attribute;  // 0 src, 1 href, 2 background
};

// Puts into `links` (replacing what was there, keeping its capacity) the
// links of extract_links_from_text, in the order they stand in the text.
void scan_page_links(std::string_view text, std::string_view base, std::string_view start_host,
                     std::size_t max_link_length, std::vector<PageLink>& links);

// Calls visit(index, link) for scanned links in the order of discovery:
// every src link, then every href link, then every background link.
template <class Visit>
void visit_in_order(const std::vector<PageLink>& links, Visit&& visit) {
    for (std::uint8_t attribute = 0; attribute < 3; ++attribute) {
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i].attribute == attribute)
                visit(i, links[i]);
        }
    }
}

// Appends the resolved address of `link` to `out`; `value` is its value.
void append_page_link(std::string& out, std::string_view value, const PageLink& link,
                      std::string_view base, std::string_view start_host);

bool is_page_visited(const DownloadTask& task, std::string_view address);
bool is_picture_listed(const DownloadTask& task, std::string_view address);

}  // namespace downloader
