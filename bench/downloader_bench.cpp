// Benchmarks of the site analysis and picture download:
// - the link scanner on a 10 MB page of mixed GBK Chinese and ASCII markup,
//   against a general HTML parser (gumbo) taking the same attributes;
// - the crawl of loopback sites of 2,000 and 20,000 pages (cost per page);
// - a whole task (analysis and download) against wget --recursive on the
//   same loopback site, in one run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

#if PICTRAWL_BENCH_GUMBO
#include <gumbo.h>
#endif
#if PICTRAWL_BENCH_SITE
#include <httplib.h>
#endif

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

const std::string& large_page() {
    static const std::string page = make_large_page(10u << 20);
    return page;
}

constexpr std::string_view kBase = "http://site1/list/";
constexpr std::string_view kHost = "site1";

void BM_ExtractLinks_Scanner(benchmark::State& state) {
    const std::string& page = large_page();
    std::size_t links = 0;
    for (auto _ : state) {
        auto found = downloader::extract_links_from_text(page, kBase, kHost, 2048);
        links = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_ExtractLinks_Scanner)->Unit(benchmark::kMillisecond);

#if PICTRAWL_BENCH_GUMBO
bool ends_with_ignore_case(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           platform::equals_ignore_case(name.substr(name.size() - suffix.size()), suffix);
}

// The same attributes as the scanner takes (names ending in src, href or
// background), resolved the same simple way, from the parser's tree.
std::vector<std::string> gumbo_links(std::string_view text) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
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
            const std::string_view name = attribute->name;
            if (ends_with_ignore_case(name, "src") || ends_with_ignore_case(name, "href") ||
                ends_with_ignore_case(name, "background")) {
                const std::string_view value = attribute->value;
                if (value.starts_with('/')) {
                    links.push_back("http://" + std::string(kHost) + std::string(value));
                } else if (value.starts_with("http://")) {
                    links.emplace_back(value);
                } else {
                    links.push_back(std::string(kBase) + std::string(value));
                }
            }
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i) {
            pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return links;
}

void BM_ExtractLinks_Gumbo(benchmark::State& state) {
    const std::string& page = large_page();
    std::size_t links = 0;
    for (auto _ : state) {
        auto found = gumbo_links(page);
        links = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_ExtractLinks_Gumbo)->Unit(benchmark::kMillisecond);
#endif

#if PICTRAWL_BENCH_SITE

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

#endif  // PICTRAWL_BENCH_SITE

}  // namespace

BENCHMARK_MAIN();
