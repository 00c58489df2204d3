// Benchmarks of the site analysis and picture download:
// - the link scanner on a 10 MB page of mixed GBK Chinese and ASCII markup,
//   against a general HTML parser (gumbo) taking the same attributes;
// - the crawl of loopback sites of 2,000 and 20,000 pages (cost per page);
// - a whole task (analysis and download) against wget --recursive on the
//   same loopback site, in one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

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

extern char** environ;

namespace {

// --- a large page ------------------------------------------------------------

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
    std::uint32_t next() { return random_(); }
    std::size_t size() const { return out_.size(); }
    std::string take() { return std::move(out_); }

  private:
    std::mt19937 random_;
    std::string out_;
};

// A deterministic page that looks like a Chinese portal's list page: many
// elements with several attributes each, links and pictures in src, data-src,
// href and background, scripts, comments and long runs of GBK text.
std::string make_large_page(std::size_t bytes) {
    PageWriter w(20131021);
    w.text(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"><title>");
    w.chinese(12);
    w.text(
        "</title><link href=\"/css/site.css\" rel=\"stylesheet\" type=\"text/css\">"
        "<script src=\"/js/jquery.js\" type=\"text/javascript\"></script></head>\n"
        "<body background=\"/img/bg.gif\" class=\"list\">\n");
    for (std::uint64_t i = 0; w.size() < bytes; ++i) {
        switch (i % 6) {
            case 0:
                w.text("<li class=\"nav-item\"><a href=\"/list/");
                w.number(i);
                w.text(".html\" title=\"");
                w.chinese(4);
                w.text("\" target=\"_blank\">");
                w.chinese(4);
                w.text("</a></li>\n");
                break;
            case 1:
                w.text("<div class=\"item\" id=\"item-");
                w.number(i);
                w.text("\" data-id=\"");
                w.number(i);
                w.text("\"><a href=\"/news/2013/");
                w.number(i);
                w.text(".html\" target=\"_blank\"><img src=\"/upload/");
                w.number(i % 997);
                w.text("/");
                w.number(i);
                w.text(".jpg\" data-src=\"/upload/big/");
                w.number(i);
                w.text(".jpg\" alt=\"");
                w.chinese(6);
                w.text("\" width=\"120\" height=\"90\" border=\"0\"></a><p class=\"desc\">");
                w.chinese(40);
                w.ascii_words(8);
                w.text("</p></div>\n");
                break;
            case 2:
                w.text(
                    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\" "
                    "background=\"/img/tb");
                w.number(i % 20);
                w.text(".gif\"><tr><td style=\"color:#333;font-size:12px\">");
                w.chinese(20);
                w.text("</td><td><a href=\"javascript:void(0)\" onclick=\"show(");
                w.number(i);
                w.text(")\">");
                w.chinese(2);
                w.text("</a> <a href=\"../tag/");
                w.number(i % 50);
                w.text("/\">");
                w.chinese(3);
                w.text("</a></td></tr></table>\n");
                break;
            case 3:
                w.text("<script type=\"text/javascript\">var u");
                w.number(i);
                w.text(" = '/ajax/");
                w.number(i);
                w.text(".php?x=' + Math.random(); if (a == b) { c = \"d\"; }</script>\n");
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
                w.text(" --><span class=\"date\">2013-10-21</span> <a href=\"http://other");
                w.number(i % 7);
                w.text(".example/ad.html#top\"><img src=\"http://other.example/ad");
                w.number(i % 9);
                w.text(".gif\"></a>\n");
                break;
        }
    }
    w.text("</body></html>\n");
    return w.take();
}

// Pages of the given size in MiB, made once.
const std::string& large_page(int mib) {
    static std::map<int, std::string> pages;
    auto& page = pages[mib];
    if (page.empty())
        page = make_large_page(static_cast<std::size_t>(mib) << 20);
    return page;
}

// The same page in UTF-8 for the general parsers, which read GBK only
// through a conversion of their own; its meta line names UTF-8.
const std::string& large_page_utf8(int mib) {
    static std::map<int, std::string> pages;
    auto& page = pages[mib];
    if (page.empty()) {
        page = platform::gbk_to_utf8(large_page(mib));
        const auto meta = page.find("charset=gbk");
        page.replace(meta, 11, "charset=utf-8");
    }
    return page;
}

constexpr std::string_view kBase = "http://site1/list/";
constexpr std::string_view kHost = "site1";

// --- the scanner and its peers, each taking the same attributes ------------

std::size_t scanner_links(std::string_view page, std::vector<downloader::PageLink>& links) {
    downloader::scan_page_links(page, kBase, kHost, 2048, links);
    return links.size();
}

bool ends_with_ignore_case(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           platform::equals_ignore_case(name.substr(name.size() - suffix.size()), suffix);
}

// Resolves a value the simple way the scanner does.
void add_link(std::vector<std::string>& links, std::string_view name, std::string_view value) {
    if (!ends_with_ignore_case(name, "src") && !ends_with_ignore_case(name, "href") &&
        !ends_with_ignore_case(name, "background")) {
        return;
    }
    if (value.starts_with('/')) {
        links.push_back("http://" + std::string(kHost) + std::string(value));
    } else if (value.starts_with("http://")) {
        links.emplace_back(value);
    } else {
        links.push_back(std::string(kBase) + std::string(value));
    }
}

// gumbo builds the whole tree; its error list is off.
std::size_t gumbo_links(std::string_view utf8) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    std::vector<std::string> links;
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
    return links.size();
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

std::size_t libxml2_links(std::string_view utf8) {
    htmlSAXHandler sax{};
    sax.startElement = on_libxml2_element;
    std::vector<std::string> links;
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
    return links.size();
}

double seconds_of(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double min_of(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double min_statistic(const std::vector<double>& values) {
    return min_of(values);
}

// The scanner alone on pages of 1, 10 and 100 MiB, as the crawl runs it (its
// link vector reused). Run with --benchmark_repetitions for min and median.
void BM_ExtractLinks_Scanner(benchmark::State& state) {
    const std::string& page = large_page(static_cast<int>(state.range(0)));
    std::vector<downloader::PageLink> links;
    std::size_t count = 0;
    for (auto _ : state) {
        count = scanner_links(page, links);
        benchmark::DoNotOptimize(links.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(count);
}
BENCHMARK(BM_ExtractLinks_Scanner)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", min_statistic);

// The scanner and both parsers on the same 10 MiB page, each run `rounds`
// times in turn within one benchmark run: min and median seconds of each,
// and the parsers' median time as a multiple of the scanner's.
void BM_ExtractLinks_VersusParsers(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    const std::string& page = large_page(mib);
    const std::string& utf8 = large_page_utf8(mib);
    constexpr int kRounds = 7;
    std::vector<double> ours, libxml2, gumbo;
    std::size_t our_count = 0, libxml2_count = 0, gumbo_count = 0;
    std::vector<downloader::PageLink> links;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(seconds_of([&] { our_count = scanner_links(page, links); }));
            libxml2.push_back(seconds_of([&] { libxml2_count = libxml2_links(utf8); }));
            gumbo.push_back(seconds_of([&] { gumbo_count = gumbo_links(utf8); }));
        }
    }
    const double gib = static_cast<double>(page.size()) / (1u << 30);
    state.counters["ours_GiBps_best"] = gib / min_of(ours);
    state.counters["ours_GiBps_median"] = gib / median_of(ours);
    state.counters["libxml2_GiBps_best"] = gib / min_of(libxml2);
    state.counters["libxml2_GiBps_median"] = gib / median_of(libxml2);
    state.counters["gumbo_GiBps_best"] = gib / min_of(gumbo);
    state.counters["gumbo_GiBps_median"] = gib / median_of(gumbo);
    state.counters["libxml2_x_median"] = median_of(libxml2) / median_of(ours);
    state.counters["libxml2_x_best"] = min_of(libxml2) / min_of(ours);
    state.counters["gumbo_x_median"] = median_of(gumbo) / median_of(ours);
    state.counters["gumbo_x_best"] = min_of(gumbo) / min_of(ours);
    state.counters["links_ours"] = static_cast<double>(our_count);
    state.counters["links_libxml2"] = static_cast<double>(libxml2_count);
    state.counters["links_gumbo"] = static_cast<double>(gumbo_count);
}
BENCHMARK(BM_ExtractLinks_VersusParsers)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// Pages /site/<i>.html in a tree of fan-out 4; each links its children, its
// parent and the first page, two pictures of its own and a shared logo.
std::unordered_map<std::string, SiteFile> make_site(int pages, std::size_t picture_bytes) {
    std::unordered_map<std::string, SiteFile> files;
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
        files["/site/" + std::to_string(i) + ".html"] = {"text/html", w.take()};
        if (picture_bytes > 0) {
            for (int j = 0; j < 2; ++j) {
                std::string picture(picture_bytes, '\0');
                for (auto& b : picture)
                    b = static_cast<char>(w.next());
                files["/site/img/" + std::to_string(i) + "_" + std::to_string(j) + ".jpg"] = {
                    "image/jpeg", std::move(picture)};
            }
        }
    }
    if (picture_bytes > 0)
        files["/site/img/logo.gif"] = {"image/gif", std::string(picture_bytes, 'g')};
    return files;
}

class SiteServer {
  public:
    explicit SiteServer(std::unordered_map<std::string, SiteFile> files)
        : files_(std::move(files)) {
        // Threads for every connection a peer opens at once (curl --parallel
        // opens up to 50): a connection waits for a free thread otherwise.
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const auto found = files_.find(request.path);
            if (found == files_.end()) {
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

  private:
    std::unordered_map<std::string, SiteFile> files_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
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

// Runs a program with arguments (no shell) and waits for it.
int run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t count_files(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            ++count;
    }
    return count;
}

void BM_TaskVersusWget(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    SiteServer site(make_site(pages, 24 * 1024));
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pictrawl-bench-" + std::to_string(::getpid()));
    downloader::HttpRequest http;
    NullView view;
    double ours_seconds = 0;
    double wget_seconds = 0;
    std::size_t ours_files = 0;
    std::size_t wget_files = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "ours");
        std::filesystem::create_directories(root / "wget");
        platform::set_program_folder_for_testing((root / "ours").string());
        platform::reload_settings();

        const auto t0 = std::chrono::steady_clock::now();
        downloader::DownloadTask task;
        task.set_task_name("bench");
        task.set_start_address(site.url("/site/0.html"));
        downloader::run_site_analysis(task, http, view);
        downloader::run_picture_download(task, http, view);
        const auto t1 = std::chrono::steady_clock::now();
        const int wget_status = run_program(
            {"wget", "--recursive", "--level=inf", "--no-parent", "-e", "robots=off", "--quiet",
             "--directory-prefix=" + (root / "wget").string(), site.url("/site/0.html")});
        const auto t2 = std::chrono::steady_clock::now();
        if (wget_status != 0)
            state.SkipWithError("wget failed");

        ours_seconds += std::chrono::duration<double>(t1 - t0).count();
        wget_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ours_files = task.visited_pages().size() + count_files(root / "ours");
        wget_files = count_files(root / "wget");
    }
    platform::set_program_folder_for_testing("");
    std::filesystem::remove_all(root);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours_seconds / runs;
    state.counters["wget_s"] = wget_seconds / runs;
    state.counters["ratio"] = ours_seconds / wget_seconds;
    // Pages fetched plus files stored: the same site for both.
    state.counters["ours_files"] = static_cast<double>(ours_files);
    state.counters["wget_files"] = static_cast<double>(wget_files);
}
BENCHMARK(BM_TaskVersusWget)
    ->Arg(1000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// --- the picture download against other fetchers ----------------------------

// Every picture of a make_site site, in the site's order.
std::vector<std::string> site_pictures(const SiteServer& site, int pages) {
    std::vector<std::string> addresses;
    for (int i = 0; i < pages; ++i) {
        for (int j = 0; j < 2; ++j) {
            addresses.push_back(
                site.url("/site/img/" + std::to_string(i) + "_" + std::to_string(j) + ".jpg"));
        }
    }
    addresses.push_back(site.url("/site/img/logo.gif"));
    return addresses;
}

// A curl config that stores each address below `folder` at its path.
std::string write_curl_config(const std::filesystem::path& file,
                              const std::vector<std::string>& addresses,
                              const std::filesystem::path& folder) {
    std::ofstream out(file);
    for (const auto& address : addresses) {
        const std::string path = address.substr(address.find('/', 7));
        out << "url = \"" << address << "\"\noutput = \"" << (folder.string() + path) << "\"\n";
    }
    return file.string();
}

struct Timings {
    std::vector<double> seconds;
    std::size_t files = 0;
    void add(benchmark::State& state, std::string_view name) const {
        state.counters[std::string(name) + "_s_best"] = min_of(seconds);
        state.counters[std::string(name) + "_s_median"] = median_of(seconds);
        state.counters[std::string(name) + "_files"] = static_cast<double>(files);
    }
};

// The download of 2,001 loopback pictures of 24 KiB: ours (run as the
// download worker runs it, download_connections as set), wget2 -i (its own
// parallel threads), curl --parallel and curl with one address after the
// other (one process, one connection), in turn, three rounds each.
void BM_DownloadVersusFetchers(benchmark::State& state) {
    constexpr int kPages = 1000;
    SiteServer site(make_site(kPages, 24 * 1024));
    const std::vector<std::string> pictures = site_pictures(site, kPages);
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("pictrawl-bench-dl-" + std::to_string(::getpid()));
    downloader::HttpRequest http;
    NullView view;
    Timings ours, wget2, curl_parallel, curl_one;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            std::filesystem::remove_all(root);
            for (const char* folder : {"ours", "wget2", "curl_parallel", "curl_one"})
                std::filesystem::create_directories(root / folder);
            platform::set_program_folder_for_testing((root / "ours").string());
            platform::reload_settings();
            {
                std::ofstream list(root / "list.txt");
                for (const auto& address : pictures)
                    list << address << "\n";
            }
            const std::string config =
                write_curl_config(root / "curl.conf", pictures, root / "curl_parallel");
            const std::string config_one =
                write_curl_config(root / "curl_one.conf", pictures, root / "curl_one");

            downloader::DownloadTask task;
            task.set_task_folder((root / "ours").string() + "\\t\\");
            task.set_start_host(downloader::get_url_host(pictures.front()));
            for (const auto& address : pictures)
                task.append_picture_if_new(address);
            ours.seconds.push_back(seconds_of([&] {
                const auto stop = task.begin_run();
                downloader::download_pictures(*stop, task, http, view);
            }));
            wget2.seconds.push_back(seconds_of([&] {
                if (run_program({"wget2", "--quiet", "--no-config", "--force-directories",
                                 "--directory-prefix=" + (root / "wget2").string(),
                                 "--input-file=" + (root / "list.txt").string()}) != 0)
                    state.SkipWithError("wget2 failed");
            }));
            curl_parallel.seconds.push_back(seconds_of([&] {
                if (run_program({"curl", "--silent", "--parallel", "--create-dirs", "--config",
                                 config}) != 0)
                    state.SkipWithError("curl --parallel failed");
            }));
            curl_one.seconds.push_back(seconds_of([&] {
                if (run_program({"curl", "--silent", "--create-dirs", "--config", config_one}) != 0)
                    state.SkipWithError("curl failed");
            }));
            ours.files = count_files(root / "ours");
            wget2.files = count_files(root / "wget2");
            curl_parallel.files = count_files(root / "curl_parallel");
            curl_one.files = count_files(root / "curl_one");
        }
    }
    platform::set_program_folder_for_testing("");
    std::filesystem::remove_all(root);
    ours.add(state, "ours");
    wget2.add(state, "wget2");
    curl_parallel.add(state, "curl_parallel");
    curl_one.add(state, "curl_one");
    state.counters["ours_per_wget2_median"] = median_of(ours.seconds) / median_of(wget2.seconds);
    state.counters["ours_per_curl_parallel_median"] =
        median_of(ours.seconds) / median_of(curl_parallel.seconds);
    state.counters["ours_per_curl_one_median"] =
        median_of(ours.seconds) / median_of(curl_one.seconds);
    state.counters["download_connections"] = platform::settings().download_connections;
}
BENCHMARK(BM_DownloadVersusFetchers)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole task (analysis, then download) against curl fetching the same
// addresses, pages and pictures, one after the other: three rounds each.
void BM_TaskVersusCurl(benchmark::State& state) {
    constexpr int kPages = 1000;
    SiteServer site(make_site(kPages, 24 * 1024));
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("pictrawl-bench-task-" + std::to_string(::getpid()));
    downloader::HttpRequest http;
    NullView view;
    Timings ours, curl_one;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root / "ours");
            std::filesystem::create_directories(root / "curl");
            platform::set_program_folder_for_testing((root / "ours").string());
            platform::reload_settings();

            downloader::DownloadTask task;
            task.set_task_name("bench");
            task.set_start_address(site.url("/site/0.html"));
            ours.seconds.push_back(seconds_of([&] {
                downloader::run_site_analysis(task, http, view);
                downloader::run_picture_download(task, http, view);
            }));
            std::vector<std::string> addresses = task.visited_pages();
            for (const auto& picture : task.picture_list())
                addresses.push_back(picture);
            const std::string config =
                write_curl_config(root / "curl.conf", addresses, root / "curl");
            curl_one.seconds.push_back(seconds_of([&] {
                if (run_program({"curl", "--silent", "--create-dirs", "--config", config}) != 0)
                    state.SkipWithError("curl failed");
            }));
            ours.files = task.visited_pages().size() + count_files(root / "ours");
            curl_one.files = count_files(root / "curl");
        }
    }
    platform::set_program_folder_for_testing("");
    std::filesystem::remove_all(root);
    ours.add(state, "ours");
    curl_one.add(state, "curl_one");
    state.counters["ours_per_curl_one_median"] =
        median_of(ours.seconds) / median_of(curl_one.seconds);
}
BENCHMARK(BM_TaskVersusCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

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
