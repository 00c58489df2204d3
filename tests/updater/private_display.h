#pragma once
// A display of its own for a program a test starts and drives: an Xvfb
// server with input sent through XTest, so that neither the program nor the
// pointer and keys meet the windows of other tests running at the same time
// (all of which share the test run's display).

#include <sys/types.h>

#include <string>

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

    void move_pointer(int x, int y);
    void click();  // the left button
    void press_return();

  private:
    pid_t pid_ = -1;
    std::string name_;
    void* display_ = nullptr;  // Display*
};

}  // namespace updater_test
