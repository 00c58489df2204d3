#pragma once
// A temporary folder per test that also serves as the program folder: the
// settings file, program files and task folders of a test live in it.
// Removed (with everything in it) when the sandbox goes out of scope.

#include <string>
#include <string_view>

namespace test_support {

class Sandbox {
public:
    // Creates the folder and makes it the program folder (platform layer),
    // then reloads the settings from it.
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // UTF-8 path of the folder, without a trailing "/".
    const std::string& path() const { return path_; }
    // UTF-8 path of a file below the folder.
    std::string file(std::string_view relative) const;

    // Writes settings.ini ([settings] section, GBK) with the given lines
    // ("key=value", UTF-8 in the source) and reloads the settings.
    void write_settings(std::initializer_list<std::string_view> lines) const;

private:
    std::string path_;
};

// Reads a whole file (UTF-8 path); empty when missing.
std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, std::string_view content);

}  // namespace test_support
