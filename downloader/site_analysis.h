#pragma once
// The site analysis: walks the pages of one host depth first from the task's
// start address, collects its picture addresses into the task and shows each
// new picture as a list-view row. It runs on a worker thread of its own.

#include <cstddef>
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
// the thread's stack, so no site is too deep. Ends early, before the next
// link, once `stop` is set or the program is shutting down.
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
// stands, anything else against `base`. Dropped: values with a scheme that
// names no hierarchical address (javascript:, mailto:), links holding "..",
// a control byte, or more than `max_link_length` bytes.
std::vector<std::string> extract_links_from_text(std::string_view text, std::string_view base,
                                                 std::string_view start_host,
                                                 std::size_t max_link_length);

bool is_page_visited(const DownloadTask& task, std::string_view address);
bool is_picture_listed(const DownloadTask& task, std::string_view address);

}  // namespace downloader
