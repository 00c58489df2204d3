/*
 * Writes a picture as a PNG under the screenshot directory set at build time, registering the PNG
 * handler on first use. An empty picture or a failed write is reported as a non-fatal test failure
 * and returns false.
 */
#include "tests/ui/screenshot.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <filesystem>
#include <string>

namespace test_support {

bool save_screenshot(const platform::ui::Picture& picture, std::string_view name) {
    if (picture.empty()) {
        ADD_FAILURE() << "no picture for screenshot " << name;
        return false;
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    const std::filesystem::path path =
        std::filesystem::path(PICTRAWL_SCREENSHOT_DIR) / (std::string(name) + ".png");
    std::error_code ec;
    // The error_code overload does not throw. If the directory cannot be made, SaveFile fails and
    // reports it. A name may hold subdirectories such as message_boxes/plain.
    std::filesystem::create_directories(path.parent_path(), ec);
    const bool saved =
        picture.image().SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(saved) << "cannot write " << path;
    return saved;
}

}  // namespace test_support
