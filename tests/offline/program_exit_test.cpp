// The main program's exit while a gateway request is under way: its worker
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
#include "tests/support/wait_for.h"

namespace {

using test_support::FixtureServer;
using test_support::Reply;

constexpr int kWorkerMissing = 3;
constexpr int kLeaked = 4;

[[noreturn]] void end_during_a_gateway_request() {
    test_support::Sandbox sandbox;
    // The exit runs no destructors: the server goes in an exit routine, once
    // the worker has let go of its connection, and its threads are joined.
    auto* const server = new FixtureServer;
    server->route("/netdb.asp", Reply::stall());
    downloader::create_global_objects();
    // Runs last: what the exit left behind.
    platform::register_exit_routine([] {
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0)
            ::_exit(kLeaked);
#endif
    });
    platform::register_exit_routine([server] { delete server; });
    platform::register_exit_routine(downloader::destroy_global_objects);

    // The program ends from a handler that runs inside the clock request's
    // wait (the main window's close box, say), its worker still inside the
    // exchange.
    test_support::ScriptedEventLoop loop;
    loop.plan_events(1, [server] {
        if (!test_support::wait_for([server] { return server->request_count() == 1; }) ||
            platform::running_worker_count() != 1)
            ::_exit(kWorkerMissing);
        platform::end_process(0);
    });
    offline::GatewayState& state = offline::gateway_state();
    state.connection = offline::connect_gateway(state, server->url("/"), "netdb.asp",
                                                platform::settings().gateway_letter_list, true);
    ::_exit(kWorkerMissing);  // not reached
}

TEST(ProgramExit, EndingDuringAGatewayRequestStopsItsWorkerBeforeTheGlobalsGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_during_a_gateway_request(), testing::ExitedWithCode(0), "");
}

}  // namespace
