// The window tests write page-source files into the user's private temporary
// folder: here it lies in a folder of this test run. TMPDIR is set before
// main, while no thread exists yet, and the folder goes at exit.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class RunTemporaryFolder {
  public:
    RunTemporaryFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/pictrawl-window-tests-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            ::setenv("TMPDIR", path_.c_str(), 1);
        }
    }
    ~RunTemporaryFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    RunTemporaryFolder(const RunTemporaryFolder&) = delete;
    RunTemporaryFolder& operator=(const RunTemporaryFolder&) = delete;

  private:
    std::string path_;
};

const RunTemporaryFolder run_temporary_folder;

}  // namespace
