#pragma once
// The program-wide objects of the main program: the current task, the one
// HttpRequest, the gateway client's values, and the conversion and digest
// objects. They are created once
// at start on the window thread and released by the exit routine.
//
// Release at exit: the exit routine first asks every worker to stop and
// waits a bounded time for them; when one is still running it skips the
// release of the objects the workers use (the process ends right after), so
// no worker ever touches a released object.

#include <chrono>

#include "downloader/download_task.h"
#include "downloader/http_request.h"

namespace downloader {

// How long the exit routine waits for running workers.
constexpr std::chrono::milliseconds kWorkerJoinBound{3000};

// Creates the global state, then the TextConverter, then the Md5Hasher.
void create_global_objects();
// Creates, in this order, the task with its visited-page and picture lists,
// the HttpRequest instance and the gateway client's values.
void create_global_state();
// The exit routine: the global state, then the TextConverter, then the
// Md5Hasher.
void destroy_global_objects();
// Releases the task with its texts and lists, the HttpRequest instance, then
// the gateway client's values.
void destroy_global_state();

// The objects themselves; valid between create_global_objects and
// destroy_global_objects.
DownloadTask& download_task();
HttpRequest& http_request();

// Sets the task's stop flag (the toolbar's stop command).
void request_stop();

}  // namespace downloader
