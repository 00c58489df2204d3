// The programs' icon as a dock or a window list finds it: read back from the
// X server, on every top-level window the layer opens (a window, a dialog
// over it, a message box over that), at every size it is drawn in. Writes
// the icon at its sizes as a screenshot (screenshots/program_icon.png).

#include "platform/ui/program_icon.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/image.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shown_message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_thread.h"
#include "tests/ui/screenshot.h"
#include "tests/ui/window_icons.h"

namespace platform::ui {
namespace {

using namespace platform::literals;

std::vector<std::string> titles(const std::vector<test_support::WindowIcons>& windows) {
    std::vector<std::string> out;
    for (const auto& w : windows) {
        out.push_back(w.title);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The titles of `windows` less those of `before` (windows an earlier test of
// this process left to the toolkit's deferred destruction).
std::vector<std::string> titles_since(const std::vector<std::string>& before,
                                      const std::vector<test_support::WindowIcons>& windows) {
    const std::vector<std::string> now = titles(windows);
    std::vector<std::string> out;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(out));
    return out;
}

void expect_program_icon(const test_support::WindowIcons& window) {
    const std::vector<Picture> drawn = program_icon_pictures();
    ASSERT_EQ(window.icons.size(), drawn.size()) << window.title;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(window.icons[i].width(), program_icon_sizes[i]) << window.title;
        EXPECT_TRUE(test_support::same_icon(window.icons[i], drawn[i]))
            << window.title << ": the icon of " << program_icon_sizes[i] << " pixels";
    }
}

WindowLayout plain_window(const std::string& caption) {
    WindowLayout layout;
    layout.caption = caption;
    layout.position = Point{40, 40};
    layout.width = 300;
    layout.height = 200;
    layout.controls.push_back(
        make_control(ControlKind::label, "标签1"_gbk, 8, 8, 120, 16, "提交地址："_gbk));
    return layout;
}

TEST(ProgramIcon, EveryTopLevelWindowCarriesIt) {
    set_program_caption("Pictrawl");
    const std::vector<std::string> before =
        call_on_window_thread([] { return titles(test_support::read_window_icons(::getpid())); });
    // A box with no window under it (the update question comes before the
    // main window shows): it has no parent's icon to borrow.
    std::vector<test_support::WindowIcons> box_alone;
    post_to_window_thread([&] {
        box_alone = test_support::read_window_icons(::getpid());
        (void)press_message_box_button(MessageAnswer::yes);
    });
    EXPECT_TRUE(ask_question("发现最新版本，当前版本需要升级！是否现在升级？"_gbk, "询问"_gbk));
    EXPECT_EQ(titles_since(before, box_alone), std::vector<std::string>{"询问"});
    for (const auto& window : box_alone) {
        expect_program_icon(window);
    }

    const auto frame = Window::open(plain_window("界面演示"_gbk));
    ASSERT_TRUE(frame);

    // A dialog over it, and a box over the dialog, each read while shown.
    std::vector<test_support::WindowIcons> with_dialog;
    std::vector<test_support::WindowIcons> with_box;
    WindowLayout dialog = plain_window("离线下载"_gbk);
    dialog.on_created = [&](Window& w) {
        post_to_window_thread([&] {
            with_dialog = test_support::read_window_icons(::getpid());
            post_to_window_thread([&] {
                with_box = test_support::read_window_icons(::getpid());
                (void)press_message_box_button(MessageAnswer::ok);
            });
            show_information("添加完成"_gbk);
            w.close();
        });
    };
    (void)Window::run_modal(dialog, frame.get());

    EXPECT_EQ(titles_since(before, with_dialog), (std::vector<std::string>{"界面演示", "离线下载"}));
    EXPECT_EQ(titles_since(before, with_box), (std::vector<std::string>{"Pictrawl", "界面演示", "离线下载"}));
    for (const auto& window : with_box) {
        expect_program_icon(window);
    }
}

TEST(ProgramIcon, IsDrawnAtEachSizeWithAClearGround) {
    const std::vector<Picture> icons = program_icon_pictures();
    ASSERT_EQ(icons.size(), std::size(program_icon_sizes));
    int width = 0;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int side = program_icon_sizes[i];
        ASSERT_EQ(icons[i].width(), side);
        ASSERT_EQ(icons[i].height(), side);
        const wxImage& image = icons[i].image();
        ASSERT_TRUE(image.HasAlpha()) << side;
        // The corners around the picture are clear, its middle is not.
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << side;
        EXPECT_EQ(image.GetAlpha(side - 1, 0), 0) << side;
        EXPECT_EQ(image.GetAlpha(side / 2, side / 2), 255) << side;
        width += side + 8;
    }
    // Side by side on a light ground, for a person to look at.
    wxImage sheet(width, program_icon_sizes[std::size(program_icon_sizes) - 1] + 16);
    sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), 236, 236, 236);
    int x = 4;
    for (const Picture& icon : icons) {
        sheet.Paste(icon.image(), x, 8, wxIMAGE_ALPHA_BLEND_COMPOSE);
        x += icon.width() + 8;
    }
    test_support::save_screenshot(Picture(sheet), "program_icon");
}

}  // namespace
}  // namespace platform::ui
