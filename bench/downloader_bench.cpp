// Benchmarks of the site analysis and picture download, each side of a
// comparison on the same input in interleaved rounds of one run, every
// side's output checked after each round (see the descriptions printed at
// start):
// - the link scanner on GBK pages of 1, 10 and 100 MiB; at 10 MiB, scan only
//   and page-to-address-strings, against libxml2's streaming HTML parser and
//   gumbo on the same page in UTF-8;
// - the crawl of loopback sites of 2,000 and 20,000 pages (cost per page);
// - the picture download against wget2 and curl;
// - a whole task (analysis and download) against curl fetching the same
//   addresses and wget --recursive crawling the same site.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "bench/support/description.h"
#include "bench/support/file_checks.h"
#include "bench/support/interleaved_rounds.h"
#include "bench/support/programs.h"
#include "downloader/address_routines.h"
#include "downloader/download_task.h"
#include "downloader/http_request.h"
#include "downloader/picture_download.h"
#include "downloader/site_analysis.h"
#include "downloader/task_view.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"

#include <gumbo.h>
#include <httplib.h>
#include <libxml/HTMLparser.h>

namespace {

namespace fs = std::filesystem;
using bench_support::InterleavedRounds;

// --- a large page ------------------------------------------------------------

constexpr std::string_view kBase = "http://site1/list/";
constexpr std::string_view kHost = "site1";
constexpr std::size_t kMaxLinkLength = 2048;

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

// A link value resolved by the rules the scanner keeps and resolves links
// by, written out plainly for the parsers' side: the fragment is cut, "/..."
// is resolved against "http://" + host, "http://..." stands as it is,
// anything else is resolved against the base, "\" reads as "/". Nothing for
// a value the scanner drops: a scheme that names nothing to fetch, an
// address holding ".." or a control byte, or one past the length cap.
std::optional<std::string> resolve_kept_value(std::string_view value) {
    static constexpr std::string_view kInertSchemes[] = {
        "javascript:", "vbscript:", "mailto:", "tel:", "data:", "about:"};
    std::string path(value.substr(0, value.find('#')));
    std::replace(path.begin(), path.end(), '\\', '/');
    for (const std::string_view scheme : kInertSchemes) {
        if (starts_with_ignore_case(path, scheme))
            return std::nullopt;
    }
    std::string address;
    if (path.starts_with('/')) {
        address.append("http://").append(kHost);
    } else if (!path.starts_with("http://")) {
        address.append(kBase);
    }
    address.append(path);
    const bool control = std::any_of(address.begin(), address.end(), [](char c) {
        return platform::is_control_byte(static_cast<unsigned char>(c));
    });
    if (control || address.size() > kMaxLinkLength || address.find("..") != std::string::npos)
        return std::nullopt;
    return address;
}

class PageWriter {
  public:
    explicit PageWriter(std::uint32_t seed) : random_(seed) {}

    // GB2312 Chinese characters (lead 0xB0..0xF7, trail 0xA1..0xFE).
    void chinese(int characters) {
        for (int i = 0; i < characters; ++i) {
            out_.push_back(static_cast<char>(0xB0 + random_() % 0x48));
            out_.push_back(static_cast<char>(0xA1 + random_() % 0x5E));
        }
    }
    void ascii_words(int words) {
        static const char* const kWords[] = {"lorem",   "ipsum", "news",     "photo",
                                             "gallery", "2013",  "download", "site",
                                             "list",    "more",  "index"};
        for (int i = 0; i < words; ++i) {
            out_ += kWords[random_() % std::size(kWords)];
            out_ += ' ';
        }
    }
    void text(std::string_view s) { out_ += s; }
    void number(std::uint64_t n) { out_ += std::to_string(n); }
    // An attribute value that is a link to keep: written, and noted resolved.
    void kept_link(const std::string& value) {
        out_ += value;
        kept_links_.push_back(*resolve_kept_value(value));
    }
    std::uint32_t next() { return random_(); }
    std::size_t size() const { return out_.size(); }
    std::string take() { return std::move(out_); }
    std::vector<std::string> take_kept_links() { return std::move(kept_links_); }

  private:
    std::mt19937 random_;
    std::string out_;
    std::vector<std::string> kept_links_;
};

// A page and every link it holds that a link reader keeps, resolved and
// sorted: what each side of the comparison must give.
struct LargePage {
    std::string text;
    std::vector<std::string> kept_links;
};

// A deterministic page that looks like a Chinese portal's list page: many
// elements with several attributes each, links and pictures in src, data-src,
// href and background, scripts, comments and long runs of GBK text; some
// links name nothing to fetch or climb with "..", and are dropped.
LargePage make_large_page(std::size_t bytes) {
    PageWriter w(20131021);
    w.text(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>");
    w.chinese(12);
    w.text("</title><link href=\"");
    w.kept_link("/css/site.css");
    w.text("\" rel=\"stylesheet\" type=\"text/css\"><script src=\"");
    w.kept_link("/js/jquery.js");
    w.text("\" type=\"text/javascript\"></script></head>\n<body background=\"");
    w.kept_link("/img/bg.gif");
    w.text("\" class=\"list\">\n");
    for (std::uint64_t i = 0; w.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
            case 0:
                w.text("<li class=\"nav-item\"><a href=\"");
                w.kept_link("/list/" + n + ".html");
                w.text("\" title=\"");
                w.chinese(4);
                w.text("\" target=\"_blank\">");
                w.chinese(4);
                w.text("</a></li>\n");
                break;
            case 1:
                w.text("<div class=\"item\" id=\"item-" + n + "\" data-id=\"" + n +
                       "\"><a href=\"");
                w.kept_link("/news/2013/" + n + ".html");
                w.text("\" target=\"_blank\"><img src=\"");
                w.kept_link("/upload/" + std::to_string(i % 997) + "/" + n + ".jpg");
                w.text("\" data-src=\"");
                w.kept_link("/upload/big/" + n + ".jpg");
                w.text("\" alt=\"");
                w.chinese(6);
                w.text("\" width=\"120\" height=\"90\" border=\"0\"></a><p class=\"desc\">");
                w.chinese(40);
                w.ascii_words(8);
                w.text("</p></div>\n");
                break;
            case 2:
                w.text(
                    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\" "
                    "background=\"");
                w.kept_link("/img/tb" + std::to_string(i % 20) + ".gif");
                w.text("\"><tr><td style=\"color:#333;font-size:12px\">");
                w.chinese(20);
                w.text("</td><td><a href=\"javascript:void(0)\" onclick=\"show(" + n + ")\">");
                w.chinese(2);
                w.text("</a> <a href=\"../tag/" + std::to_string(i % 50) + "/\">");
                w.chinese(3);
                w.text("</a></td></tr></table>\n");
                break;
            case 3:
                w.text("<script type=\"text/javascript\">var u" + n + " = '/ajax/" + n +
                       ".php?x=' + Math.random(); if (a == b) { c = \"d\"; }</script>\n");
                break;
            case 4:
                w.text("<p>");
                w.chinese(120);
                w.ascii_words(5);
                w.chinese(80);
                w.text("</p>\n");
                break;
            default:
                w.text("<!-- ");
                w.chinese(10);
                w.text(" --><span class=\"date\">2013-10-21</span> <a href=\"");
                w.kept_link("http://other" + std::to_string(i % 7) + ".example/ad.html#top");
                w.text("\"><img src=\"");
                w.kept_link("http://other.example/ad" + std::to_string(i % 9) + ".gif");
                w.text("\"></a>\n");
                break;
        }
    }
    w.text("</body></html>\n");
    LargePage page{w.take(), w.take_kept_links()};
    std::sort(page.kept_links.begin(), page.kept_links.end());
    return page;
}

// Pages of the given size in MiB, made once.
const LargePage& large_page(int mib) {
    static std::map<int, LargePage> pages;
    auto& page = pages[mib];
    if (page.text.empty())
        page = make_large_page(static_cast<std::size_t>(mib) << 20);
    return page;
}

// The same page in UTF-8 for the general parsers, which read GBK only
// through a conversion of their own; its meta line names UTF-8.
const std::string& large_page_utf8(int mib) {
    static std::map<int, std::string> pages;
    auto& page = pages[mib];
    if (page.empty()) {
        page = platform::gbk_to_utf8(large_page(mib).text);
        const auto meta = page.find("charset=gbk");
        page.replace(meta, 11, "charset=utf-8");
    }
    return page;
}

// "" when `links`, in any order, are exactly `expected` (sorted).
std::string check_links(std::vector<std::string> links, const std::vector<std::string>& expected) {
    std::sort(links.begin(), links.end());
    if (links.size() != expected.size()) {
        return std::to_string(links.size()) + " links, the page holds " +
               std::to_string(expected.size());
    }
    const auto [got, want] = std::mismatch(links.begin(), links.end(), expected.begin());
    return got == links.end() ? std::string() : "gave " + *got + " where " + *want + " was due";
}

// --- the peers: a string per kept link, by the scanner's rules --------------

bool ends_with_ignore_case(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           platform::equals_ignore_case(name.substr(name.size() - suffix.size()), suffix);
}

// Takes an attribute as the scanner does: names ending in src, href or
// background, values resolved and filtered by resolve_kept_value.
void add_link(std::vector<std::string>& links, std::string_view name, std::string_view value) {
    if (!ends_with_ignore_case(name, "src") && !ends_with_ignore_case(name, "href") &&
        !ends_with_ignore_case(name, "background")) {
        return;
    }
    if (std::optional<std::string> address = resolve_kept_value(value))
        links.push_back(std::move(*address));
}

// gumbo builds the whole tree; its error list is off.
void gumbo_links(std::string_view utf8, std::vector<std::string>& links) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboVector& attributes = node->v.element.attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            add_link(links, attribute->name, attribute->value);
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    gumbo_destroy_output(&options, output);
}

// libxml2's streaming (SAX) HTML parser, fed in 64 KiB pieces; no tree.
void on_libxml2_element(void* user, const xmlChar*, const xmlChar** attributes) {
    auto& links = *static_cast<std::vector<std::string>*>(user);
    for (int i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
        if (attributes[i + 1] != nullptr) {
            add_link(links, reinterpret_cast<const char*>(attributes[i]),
                     reinterpret_cast<const char*>(attributes[i + 1]));
        }
    }
}
void ignore_libxml2_message(void*, const char*, ...) {}

void libxml2_links(std::string_view utf8, std::vector<std::string>& links) {
    htmlSAXHandler sax{};
    sax.startElement = on_libxml2_element;
    htmlParserCtxtPtr context =
        htmlCreatePushParserCtxt(&sax, &links, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < utf8.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, utf8.size() - at);
        htmlParseChunk(context, utf8.data() + at, static_cast<int>(n), 0);
    }
    htmlParseChunk(context, nullptr, 0, 1);
    htmlFreeParserCtxt(context);
}

double min_statistic(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// The scanner alone on pages of 1, 10 and 100 MiB, as the crawl runs it (its
// link vector reused). Run with --benchmark_repetitions for min and median.
void BM_ExtractLinks_Scanner(benchmark::State& state) {
    const LargePage& page = large_page(static_cast<int>(state.range(0)));
    std::vector<downloader::PageLink> links;
    for (auto _ : state) {
        downloader::scan_page_links(page.text, kBase, kHost, kMaxLinkLength, links);
        benchmark::DoNotOptimize(links.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.text.size()));
    state.counters["links"] = static_cast<double>(links.size());
    if (links.size() != page.kept_links.size())
        state.SkipWithError("the scanner did not find every link the page holds");
}
BENCHMARK(BM_ExtractLinks_Scanner)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", min_statistic);
const bench_support::Description kScannerDescription(
    "BM_ExtractLinks_Scanner",
    "the link scanner alone on the GBK page (offsets of every kept link, no strings), "
    "its link vector reused as the crawl reuses it; bytes_per_second over the GBK page");

// The scanner and both parsers on the same 10 MiB page, in 7 interleaved
// rounds. Ours twice: scan only (12-byte offsets, as the crawl keeps them)
// and page to a resolved address string per kept link (what the parsers'
// side gives). Each side's speed is over its own input (the GBK page for
// ours, its UTF-8 copy for the parsers); the ratios are the parsers' median
// time over ours, on the same page.
void BM_ExtractLinks_VersusParsers(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    const LargePage& page = large_page(mib);
    const std::string& utf8 = large_page_utf8(mib);
    std::vector<downloader::PageLink> scanned;
    std::vector<std::string> strings;
    auto clear_strings = [&] {
        strings = {};
        return std::string();
    };
    auto check_strings = [&] { return check_links(strings, page.kept_links); };
    InterleavedRounds rounds;
    rounds.add({"ours_scan",
                {},
                [&] {
                    downloader::scan_page_links(page.text, kBase, kHost, kMaxLinkLength, scanned);
                    return std::string();
                },
                [&] {
                    std::vector<std::string> resolved(scanned.size());
                    for (std::size_t i = 0; i < scanned.size(); ++i) {
                        const auto& link = scanned[i];
                        downloader::append_page_link(
                            resolved[i],
                            std::string_view(page.text).substr(link.begin, link.length), link,
                            kBase, kHost);
                    }
                    return check_links(std::move(resolved), page.kept_links);
                }});
    rounds.add({"ours_strings", clear_strings,
                [&] {
                    strings = downloader::extract_links_from_text(page.text, kBase, kHost,
                                                                  kMaxLinkLength);
                    return std::string();
                },
                check_strings});
    rounds.add({"libxml2", clear_strings,
                [&] {
                    libxml2_links(utf8, strings);
                    return std::string();
                },
                check_strings});
    rounds.add({"gumbo", clear_strings,
                [&] {
                    gumbo_links(utf8, strings);
                    return std::string();
                },
                check_strings});
    for (auto _ : state) {
        if (!rounds.run(state, 7))
            return;
    }
    const double gbk_gib = static_cast<double>(page.text.size()) / (1u << 30);
    const double utf8_gib = static_cast<double>(utf8.size()) / (1u << 30);
    state.counters["input_gbk_MiB"] = gbk_gib * 1024;
    state.counters["input_utf8_MiB"] = utf8_gib * 1024;
    state.counters["links"] = static_cast<double>(page.kept_links.size());
    for (const char* side : {"ours_scan", "ours_strings"})
        state.counters[std::string(side) + "_GiBps_median"] = gbk_gib / rounds.median_seconds(side);
    for (const std::string peer : {"libxml2", "gumbo"})
        state.counters[peer + "_GiBps_median"] = utf8_gib / rounds.median_seconds(peer);
    rounds.report_ratios(state, {"libxml2", "gumbo"}, {"ours_scan", "ours_strings"});
    state.SetLabel("ours: GBK page; libxml2, gumbo: its UTF-8 copy; same kept links each");
}
BENCHMARK(BM_ExtractLinks_VersusParsers)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
const bench_support::Description kVersusParsersDescription(
    "BM_ExtractLinks_VersusParsers",
    "7 interleaved rounds on one 10 MiB page, every side checked to give exactly the page's kept "
    "links.\n"
    "ours_scan: GBK page -> 12-byte offsets of every kept link (scan_page_links, vector reused);\n"
    "ours_strings: GBK page -> a resolved address string per kept link "
    "(extract_links_from_text);\n"
    "libxml2: its streaming HTML parser (SAX, 64 KiB pieces) on the page's UTF-8 copy -> a "
    "resolved string per kept link;\n"
    "gumbo: the whole tree of the UTF-8 copy (no error list), walked -> a resolved string per "
    "kept link.\n"
    "*_GiBps_median: each side's own input over its median time (GBK for ours, UTF-8 for the "
    "peers); <peer>_per_<ours>_median: the peer's median time over ours, on the same page");

// --- loopback sites --------------------------------------------------------

class NullView : public downloader::TaskView {
  public:
    void append_row(std::string, std::string, std::string) override {}
    void set_status_text(int, std::string) override {}
    void set_button_enabled(downloader::ToolbarButton, bool) override {}
    void show_message(std::string) override {}
};

struct SiteFile {
    std::string content_type;
    std::string body;
};

// A site's files by path, and the paths of its pages and pictures.
struct Site {
    std::unordered_map<std::string, SiteFile> files;
    std::vector<std::string> pages;
    std::vector<std::string> pictures;
};

// Pages /site/<i>.html in a tree of fan-out 4; each links its children, its
// parent and the first page, two pictures of its own and a shared logo.
Site make_site(int pages, std::size_t picture_bytes) {
    Site site;
    PageWriter w(static_cast<std::uint32_t>(pages));
    for (int i = 0; i < pages; ++i) {
        w.text("<html><head><title>");
        w.chinese(8);
        w.text("</title></head><body><div class=\"nav\"><a href=\"0.html\">");
        w.chinese(2);
        w.text("</a> <a href=\"");
        w.number(static_cast<std::uint64_t>(i > 0 ? (i - 1) / 4 : 0));
        w.text(".html\">");
        w.chinese(2);
        w.text("</a></div><img src=\"img/logo.gif\" width=\"100\">\n");
        for (int k = 1; k <= 4; ++k) {
            const int child = 4 * i + k;
            if (child >= pages)
                break;
            w.text("<p><a href=\"");
            w.number(static_cast<std::uint64_t>(child));
            w.text(".html\" class=\"more\">");
            w.chinese(10);
            w.text("</a></p>\n");
        }
        for (int j = 0; j < 2; ++j) {
            w.text("<div class=\"pic\"><img src=\"img/");
            w.number(static_cast<std::uint64_t>(i));
            w.text("_");
            w.number(static_cast<std::uint64_t>(j));
            w.text(".jpg\" alt=\"");
            w.chinese(4);
            w.text("\"></div>\n");
        }
        w.text("<p>");
        w.chinese(200);
        w.text("</p></body></html>\n");
        site.pages.push_back("/site/" + std::to_string(i) + ".html");
        site.files[site.pages.back()] = {"text/html", w.take()};
        if (picture_bytes > 0) {
            for (int j = 0; j < 2; ++j) {
                std::string picture(picture_bytes, '\0');
                for (auto& b : picture)
                    b = static_cast<char>(w.next());
                site.pictures.push_back("/site/img/" + std::to_string(i) + "_" + std::to_string(j) +
                                        ".jpg");
                site.files[site.pictures.back()] = {"image/jpeg", std::move(picture)};
            }
        }
    }
    if (picture_bytes > 0) {
        site.pictures.push_back("/site/img/logo.gif");
        site.files[site.pictures.back()] = {"image/gif", std::string(picture_bytes, 'g')};
    }
    return site;
}

class SiteServer {
  public:
    explicit SiteServer(Site site) : site_(std::move(site)) {
        // Threads for every connection a peer opens at once (curl --parallel
        // opens up to 50): a connection waits for a free thread otherwise.
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            requests_.fetch_add(1, std::memory_order_relaxed);
            const auto found = site_.files.find(request.path);
            if (found == site_.files.end()) {
                response.status = 404;
                response.set_content("not found", "text/html");
                return;
            }
            response.set_content(found->second.body, found->second.content_type.c_str());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~SiteServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    const Site& site() const { return site_; }
    // Requests received so far, found or not.
    std::size_t requests() const { return requests_.load(); }

  private:
    Site site_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<std::size_t> requests_{0};
};

void BM_CrawlLoopbackSite(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    SiteServer site(make_site(pages, 0));
    downloader::HttpRequest http;
    NullView view;
    const std::string start = site.url("/site/0.html");
    const std::string host = downloader::get_url_host(start);
    std::size_t visited = 0;
    for (auto _ : state) {
        downloader::DownloadTask task;
        const auto stop = task.begin_run();
        downloader::crawl_page(start, host, *stop, task, http, view);
        visited = task.visited_pages().size();
    }
    if (visited != static_cast<std::size_t>(pages))
        state.SkipWithError("the crawl did not visit every page");
    state.counters["pages"] = static_cast<double>(visited);
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(visited) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrawlLoopbackSite)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- the picture download and the whole task against other fetchers ----------

// A fresh folder for one benchmark's sides, removed with the object.
class BenchFolder {
  public:
    explicit BenchFolder(std::string_view what)
        : path_(fs::temp_directory_path() /
                ("pictrawl-bench-" + std::string(what) + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        platform::set_program_folder_for_testing("");
        platform::reload_settings();
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Every picture of the site at <folder><its path>, with the site's bytes.
std::string check_pictures(const SiteServer& server, const fs::path& folder) {
    for (const std::string& path : server.site().pictures) {
        std::string why = bench_support::check_file_holds(folder.string() + path,
                                                          server.site().files.at(path).body);
        if (!why.empty())
            return why;
    }
    return {};
}

// Counts the requests a side's run makes: `expected` of them, no more, no
// fewer, so no side skips or repeats work.
class RequestCount {
  public:
    RequestCount(const SiteServer& server, std::size_t expected)
        : server_(server), expected_(expected) {}
    void start() { before_ = server_.requests(); }
    std::string check() const {
        const std::size_t made = server_.requests() - before_;
        return made == expected_
                   ? std::string()
                   : std::to_string(made) + " requests, " + std::to_string(expected_) + " were due";
    }

  private:
    const SiteServer& server_;
    std::size_t expected_;
    std::size_t before_ = 0;
};

// A peer program run once a round, writing below `folder` (made empty before
// each run): every picture must be there, and each due request made once.
InterleavedRounds::Side program_side(std::string name, std::vector<std::string> arguments,
                                     const SiteServer& server, fs::path folder,
                                     std::size_t requests) {
    auto count = std::make_shared<RequestCount>(server, requests);
    return {std::move(name),
            [folder, count] {
                fs::remove_all(folder);
                fs::create_directories(folder);
                count->start();
                return std::string();
            },
            [arguments = std::move(arguments)] {
                const int status = bench_support::run_program(arguments);
                return status == 0 ? std::string() : "exit status " + std::to_string(status);
            },
            [&server, folder, count] {
                std::string why = count->check();
                return why.empty() ? check_pictures(server, folder) : why;
            }};
}

// Our side at `connections` (download_connections), as the program runs it,
// in a program folder of its own below `root` whose settings.ini sets them.
// With `analyse` a task named "bench" starts from the site's first page and
// runs the analysis, then the download (the whole task); otherwise the task
// is handed the site's pictures and runs the download alone. Checked: the
// pages visited and pictures listed are the site's, every picture is stored
// with the site's bytes, each due request was made once.
InterleavedRounds::Side our_side(const SiteServer& server, const fs::path& root, int connections,
                                 bool analyse) {
    // Made afresh for each run, as each peer is a new process: no
    // connection or state is kept from the round before.
    struct Run {
        std::unique_ptr<downloader::HttpRequest> http;
        NullView view;
        std::unique_ptr<downloader::DownloadTask> task;
    };
    auto run = std::make_shared<Run>();
    auto count = std::make_shared<RequestCount>(
        server, server.site().pictures.size() + (analyse ? server.site().pages.size() : 0));
    const fs::path folder = root / ("ours_" + std::to_string(connections) + "conn");
    auto prepare = [&server, run, count, folder, connections, analyse] {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "settings.ini")
            << "[settings]\r\ndownload_connections=" << connections << "\r\n";
        platform::set_program_folder_for_testing(folder.string());
        platform::reload_settings();
        if (platform::settings().download_connections != connections)
            return std::string("settings.ini did not set download_connections");
        run->http = std::make_unique<downloader::HttpRequest>();
        run->task = std::make_unique<downloader::DownloadTask>();
        if (analyse) {
            run->task->set_task_name("bench");
            run->task->set_start_address(server.url(server.site().pages.front()));
        } else {
            run->task->set_task_folder(folder.string() + "\\t\\");
            run->task->set_start_host(downloader::get_url_host(server.url("/")));
            for (const auto& path : server.site().pictures)
                run->task->append_picture_if_new(server.url(path));
        }
        count->start();
        return std::string();
    };
    auto work = [run, analyse] {
        if (analyse) {
            downloader::run_site_analysis(*run->task, *run->http, run->view);
            downloader::run_picture_download(*run->task, *run->http, run->view);
        } else {
            const auto stop = run->task->begin_run();
            downloader::download_pictures(*stop, *run->task, *run->http, run->view);
        }
        return std::string();
    };
    auto check = [&server, run, count, analyse] {
        auto addresses = [&server](const std::vector<std::string>& paths) {
            std::vector<std::string> urls;
            for (const auto& path : paths)
                urls.push_back(server.url(path));
            std::sort(urls.begin(), urls.end());
            return urls;
        };
        std::vector<std::string> visited = run->task->visited_pages();
        std::vector<std::string> listed = run->task->picture_list();
        std::sort(visited.begin(), visited.end());
        std::sort(listed.begin(), listed.end());
        if (analyse && visited != addresses(server.site().pages))
            return std::string("the analysis did not visit exactly the site's pages");
        if (listed != addresses(server.site().pictures))
            return std::string("the picture list is not the site's pictures");
        std::string why = count->check();
        if (!why.empty())
            return why;
        std::string stored = platform::native_path(run->task->task_folder());
        if (stored.ends_with('/'))
            stored.pop_back();
        return check_pictures(server, stored);
    };
    return {"ours_" + std::to_string(connections) + "conn", prepare, work, check};
}

// A curl config storing the site's pictures below `folder` at their paths;
// with `pages`, it also fetches the site's pages, into /dev/null.
std::string write_curl_config(const fs::path& file, const SiteServer& server,
                              const fs::path& folder, bool pages) {
    std::ofstream out(file);
    if (pages) {
        for (const auto& path : server.site().pages)
            out << "url = \"" << server.url(path) << "\"\noutput = \"/dev/null\"\n";
    }
    for (const auto& path : server.site().pictures)
        out << "url = \"" << server.url(path) << "\"\noutput = \"" << folder.string() + path
            << "\"\n";
    return file.string();
}

// The download of 2,001 loopback pictures of 24 KiB: ours (the download
// worker's loop, at 1 and at 4 connections) against wget2 -i (its own
// parallel threads), curl --parallel and curl one address after the other
// (one process, one connection); 5 interleaved rounds.
void BM_DownloadVersusFetchers(benchmark::State& state) {
    const SiteServer server(make_site(1000, 24 * 1024));
    const BenchFolder root("download");
    const std::size_t pictures = server.site().pictures.size();
    {
        std::ofstream list(root.path() / "list.txt");
        for (const auto& path : server.site().pictures)
            list << server.url(path) << "\n";
    }
    InterleavedRounds rounds;
    rounds.add(our_side(server, root.path(), 1, false));
    rounds.add(our_side(server, root.path(), 4, false));
    rounds.add(program_side(
        "wget2",
        {"wget2", "--quiet", "--no-config", "--force-directories", "--no-host-directories",
         "--directory-prefix=" + (root.path() / "wget2").string(),
         "--input-file=" + (root.path() / "list.txt").string()},
        server, root.path() / "wget2", pictures));
    // --no-progress-meter too: curl 7.88 draws its parallel meter despite --silent.
    rounds.add(program_side("curl_parallel",
                            {"curl", "--silent", "--no-progress-meter", "--fail", "--parallel",
                             "--create-dirs", "--config",
                             write_curl_config(root.path() / "parallel.conf", server,
                                               root.path() / "curl_parallel", false)},
                            server, root.path() / "curl_parallel", pictures));
    rounds.add(program_side(
        "curl_one",
        {"curl", "--silent", "--fail", "--create-dirs", "--config",
         write_curl_config(root.path() / "one.conf", server, root.path() / "curl_one", false)},
        server, root.path() / "curl_one", pictures));
    for (auto _ : state) {
        if (!rounds.run(state, 5))
            return;
    }
    rounds.report_ratios(state, {"ours_1conn", "ours_4conn"},
                         {"wget2", "curl_parallel", "curl_one"});
    state.counters["pictures"] = static_cast<double>(pictures);
    state.SetLabel("2,001 pictures stored by each side, every file checked");
}
BENCHMARK(BM_DownloadVersusFetchers)->Iterations(1)->Unit(benchmark::kMillisecond);
const bench_support::Description kDownloadDescription(
    "BM_DownloadVersusFetchers",
    "5 interleaved rounds; each side stores the same 2,001 loopback pictures of 24 KiB into an "
    "empty folder, and after each run every file is compared with the site's bytes and the "
    "server's request count must be 2,001.\n"
    "ours_1conn / ours_4conn: download_pictures as the download worker runs it, "
    "download_connections 1 / 4, the task handed the 2,001 addresses;\n"
    "wget2: wget2 -i <list> --force-directories (its own threads);\n"
    "curl_parallel: curl --parallel --config (up to 50 connections at once);\n"
    "curl_one: curl --config, one address after the other on one connection.\n"
    "<ours>_per_<peer>_median: our median time over the peer's");

// A whole task against fetchers given the same site: ours (analysis, then
// download, at 1 and at 4 connections), curl fetching the addresses our
// analysis finds one after the other (pages into /dev/null, as ours keeps
// them in memory; pictures into files), and wget --recursive crawling the
// site itself (it must store the pages to read them); 5 interleaved rounds.
void BM_TaskVersusFetchers(benchmark::State& state) {
    const SiteServer server(make_site(1000, 24 * 1024));
    const BenchFolder root("task");
    const std::size_t requests = server.site().pages.size() + server.site().pictures.size();
    InterleavedRounds rounds;
    rounds.add(our_side(server, root.path(), 1, true));
    rounds.add(our_side(server, root.path(), 4, true));
    rounds.add(program_side(
        "curl_one",
        {"curl", "--silent", "--fail", "--create-dirs", "--config",
         write_curl_config(root.path() / "curl.conf", server, root.path() / "curl_one", true)},
        server, root.path() / "curl_one", requests));
    rounds.add(program_side(
        "wget_recursive",
        {"wget", "--recursive", "--level=inf", "--no-parent", "-e", "robots=off", "--quiet",
         "--no-host-directories", "--directory-prefix=" + (root.path() / "wget_recursive").string(),
         server.url(server.site().pages.front())},
        server, root.path() / "wget_recursive", requests));
    for (auto _ : state) {
        if (!rounds.run(state, 5))
            return;
    }
    rounds.report_ratios(state, {"ours_1conn", "ours_4conn"}, {"curl_one", "wget_recursive"});
    state.SetLabel("1,000 pages fetched, 2,001 pictures stored by each side, every file checked");
}
BENCHMARK(BM_TaskVersusFetchers)->Iterations(1)->Unit(benchmark::kMillisecond);
const bench_support::Description kTaskDescription(
    "BM_TaskVersusFetchers",
    "5 interleaved rounds on a loopback site of 1,000 pages and 2,001 pictures of 24 KiB; after "
    "each run every picture file is compared with the site's bytes and the server's request "
    "count must be 3,001 (each page and picture once).\n"
    "ours_1conn / ours_4conn: the whole task as the program runs it (run_site_analysis: pages "
    "fetched one after the other and kept in memory; then run_picture_download at "
    "download_connections 1 / 4, pictures written to files); also checked: pages visited and "
    "pictures listed are exactly the site's;\n"
    "curl_one: curl --config with the same 3,001 addresses (no analysis of its own), one after "
    "the other on one connection, pages written to /dev/null, pictures to files;\n"
    "wget_recursive: wget --recursive --level=inf --no-parent from the first page, one "
    "connection; it crawls the site itself and stores the 1,000 pages as files to read them.\n"
    "<ours>_per_<peer>_median: our median time over the peer's");

}  // namespace

int main(int argc, char** argv) {
    xmlSetGenericErrorFunc(nullptr, ignore_libxml2_message);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
