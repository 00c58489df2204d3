#include "downloader/program_globals.h"

#include <cstdio>
#include <memory>

#include "offline/gateway_globals.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "textcodec/md5_hasher.h"
#include "textcodec/text_converter.h"

namespace downloader {
namespace {
std::unique_ptr<DownloadTask> g_task;
std::unique_ptr<HttpRequest> g_http_request;
}  // namespace

void create_global_state() {
    g_task = std::make_unique<DownloadTask>();
    g_http_request = std::make_unique<HttpRequest>();
    offline::create_gateway_globals();
}

void create_global_objects() {
    create_global_state();
    textcodec::create_text_converter();
    textcodec::create_md5_hasher();
}

void destroy_global_state() {
    g_task.reset();
    g_http_request.reset();
    offline::destroy_gateway_globals();
}

void destroy_global_objects() {
    if (!platform::stop_and_join_workers(kWorkerJoinBound)) {
        // A worker is still inside a request; it may touch the task and the
        // request object until it returns, so they stay. The process ends
        // right after this routine.
        platform::log_line("%d worker(s) still running at exit", platform::running_worker_count());
        return;
    }
    destroy_global_state();
    textcodec::destroy_text_converter();
    textcodec::destroy_md5_hasher();
}

DownloadTask& download_task() { return *g_task; }
HttpRequest& http_request() { return *g_http_request; }

void request_stop() { g_task->request_stop(); }

}  // namespace downloader
