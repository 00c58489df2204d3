/*
 * Starts a private Xvfb server and reads its display number back over a pipe passed with
 * -displayfd. It then opens an X connection to that display; `ready()` is true only once that
 * connection is open. The destructor closes the connection, terminates the server and reaps it.
 * `program_environment()` copies this process's environment with DISPLAY and TSAN_OPTIONS
 * replaced. The input methods send XTest events through the open connection, so they need
 * `ready()` first.
 */
#include "tests/updater/private_display.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace updater_test {
namespace {
// Casts the untyped pointer the header keeps back to the Xlib type.
Display* x(void* display) {
    return static_cast<Display*>(display);
}
}  // namespace

PrivateDisplay::PrivateDisplay() {
    int fds[2];
    // If the pipe cannot be made, `pid_` stays -1 and `display_` stays null, so `ready()` is
    // false.
    if (::pipe(fds) != 0)
        return;
    std::vector<std::string> args = {
        "/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
        "-screen",       "0",          "1280x1024x24"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes the read end in the child, so only the parent holds it; the child gets the write end
    // through -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        pid_ = -1;
        return;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    // Reads byte by byte up to the newline or end of file; the bytes before the newline are the
    // display number.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(fds[0]);
    // With no number, `display_` stays null but `pid_` is set, so the destructor still stops the
    // server.
    if (number.empty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

PrivateDisplay::~PrivateDisplay() {
    if (display_ != nullptr)
        XCloseDisplay(x(display_));
    // Waits for the server after SIGTERM, so no zombie outlives the object.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> PrivateDisplay::program_environment() const {
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        // Existing entries for these two variables are dropped, so the values added below are the
        // only ones.
        if (!v.starts_with("TSAN_OPTIONS=") && !v.starts_with("DISPLAY="))
            variables.emplace_back(v);
    }
    variables.emplace_back("TSAN_OPTIONS=report_bugs=0");
    variables.emplace_back("DISPLAY=" + name_);
    return variables;
}

void PrivateDisplay::move_pointer(int to_x, int to_y) {
    XTestFakeMotionEvent(x(display_), 0, to_x, to_y, CurrentTime);
    XFlush(x(display_));
}

void PrivateDisplay::click() {
    // A press followed by a release of button 1 makes one left click at the pointer's place.
    XTestFakeButtonEvent(x(display_), 1, True, CurrentTime);
    XTestFakeButtonEvent(x(display_), 1, False, CurrentTime);
    XFlush(x(display_));
}

void PrivateDisplay::press_return() {
    // Maps the Return keysym to this display's keycode, because key events carry keycodes.
    const KeyCode key = XKeysymToKeycode(x(display_), XK_Return);
    XTestFakeKeyEvent(x(display_), key, True, CurrentTime);
    XTestFakeKeyEvent(x(display_), key, False, CurrentTime);
    XFlush(x(display_));
}

}  // namespace updater_test
