#pragma once
// A display of its own for a program a test starts and drives: an Xvfb
// server with input sent through XTest, so that neither the program nor the
// pointer and keys meet the windows of other tests running at the same time
// (all of which share the test run's display).

#include <sys/types.h>

#include <string>
#include <vector>

namespace updater_test {

class PrivateDisplay {
  public:
    PrivateDisplay();   // starts Xvfb on a free display number
    ~PrivateDisplay();  // ends it
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ready() const { return display_ != nullptr; }
    // ":<number>", for the DISPLAY of the program.
    const std::string& name() const { return name_; }
    int width() const { return 1280; }
    int height() const { return 1024; }

    // The environment of a program of ours started on this display: this
    // process's, with DISPLAY naming the display. Under ThreadSanitizer the
    // program reports nothing: what it shares with the toolkit's libraries is
    // the starting suite's to judge (its suppressions), and its own threads
    // are judged by its own suites.
    std::vector<std::string> program_environment() const;

    void move_pointer(int x, int y);
    void click();  // the left button
    void press_return();

  private:
    pid_t pid_ = -1;
    std::string name_;
    void* display_ = nullptr;  // Display*
};

}  // namespace updater_test
