/*
 * Creates a unique folder under TMPDIR (or /tmp), registers its GBK form as the program folder and
 * reloads the settings. The destructor removes the folder, clears the program folder and reloads
 * again, so the settings never refer to a deleted folder.
 */
#include "tests/support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace test_support {

Sandbox::Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pictrawl-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The program folder is GBK text; a folder name without a GBK form
    // cannot serve as one.
    auto gbk = platform::utf8_to_gbk(path_);
    if (!gbk)
        throw std::runtime_error("sandbox folder has no GBK form: " + path_);
    platform::set_program_folder_for_testing(*gbk);
    platform::reload_settings();
}

Sandbox::~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    platform::set_program_folder_for_testing("");
    platform::reload_settings();
}

std::string Sandbox::file(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void Sandbox::write_settings(std::initializer_list<std::string_view> lines) const {
    std::string text = "[settings]\r\n";
    for (std::string_view line : lines) {
        // Each line is converted to GBK lossily and ends with CRLF. Reloading after the write
        // makes the new values take effect at once.
        text += platform::utf8_to_gbk_lossy(line);
        text += "\r\n";
    }
    write_whole_file(file("settings.ini"), text);
    platform::reload_settings();
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_whole_file(const std::string& path, std::string_view content) {
    // Creates any missing parent folders first; trunc replaces earlier content.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace test_support
