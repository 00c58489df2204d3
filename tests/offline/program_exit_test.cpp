// The main program's exit while a gateway request is abandoned: its worker
// is stopped and joined before the globals go, and nothing leaks.

#include <gtest/gtest.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "downloader/program_globals.h"
#include "offline/gateway_globals.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/threads.h"
#include "tests/offline/scripted_event_loop.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace {

using test_support::FixtureServer;
using test_support::Reply;

constexpr int kWorkerMissing = 3;
constexpr int kLeaked = 4;

[[noreturn]] void end_with_an_abandoned_request() {
    test_support::Sandbox sandbox;
    FixtureServer server;
    server.route("/netdb.asp", Reply::stall());
    downloader::create_global_objects();
    // Runs last: what the exit left behind.
    platform::register_exit_routine([] {
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0)
            ::_exit(kLeaked);
#endif
    });
    platform::register_exit_routine(downloader::destroy_global_objects);

    test_support::ScriptedEventLoop loop;
    loop.waits_time_out = true;  // the clock request is abandoned at once
    offline::GatewayState& state = offline::gateway_state();
    state.connection = offline::connect_gateway(state, server.url("/"), "netdb.asp",
                                                platform::settings().gateway_letter_list, true);
    if (platform::running_worker_count() != 1)
        ::_exit(kWorkerMissing);
    platform::end_process(0);
}

TEST(ProgramExit, AnAbandonedGatewayRequestIsStoppedBeforeTheGlobalsGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_with_an_abandoned_request(), testing::ExitedWithCode(0), "");
}

}  // namespace
