// Starts the window layer once for the whole test program, on the thread
// that runs the tests (which becomes the window thread), and makes every
// broken rule the toolkit reports a test failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ui/application.h"

namespace {

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!platform::ui::start_application_for_testing()) {
            // The run fails: a failed set-up would leave every test skipped,
            // which the test command counts as no failure.
            std::fprintf(stderr,
                         "the window toolkit cannot start (no display? run under "
                         "tools/desktop_session.sh)\n");
            std::exit(1);
        }
        platform::ui::set_toolkit_problem_handler(
            [](const std::string& message) { ADD_FAILURE() << "toolkit reported: " << message; });
    }
    void TearDown() override { platform::ui::stop_application_for_testing(); }
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
