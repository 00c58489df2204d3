/*
 * Builds the layout of a demonstration window crowded with controls, and an Events record that its
 * handlers write into. demo_window pushes controls into layout.controls one by one; a child names
 * its parent by that parent's name, and positions are relative to that parent, negative ones
 * included. The click, created, close-request and tool handlers all capture the Events object by
 * reference, so it must outlive any window opened from the layout. picture_strip makes the
 * 17-picture strip that the toolbar's entries index by position.
 */
#pragma once
// A demonstration window that holds every kind of control the layer builds,
// laid out like the program's own windows (negative positions inside a
// panel, 2-pixel rules, a toolbar from a picture strip, a status bar).

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/layout.h"
#include "platform/ui/window.h"

namespace platform::ui {
// Test output of colours.
inline std::ostream& operator<<(std::ostream& out, const Colour& c) {
    // The int casts make the 8-bit channels print as numbers, not as characters.
    return out << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}
}  // namespace platform::ui

namespace demo {

using namespace platform::literals;
using platform::ui::Colour;
using platform::ui::ControlKind;
using platform::ui::ControlLayout;
using platform::ui::Picture;
using platform::ui::WindowLayout;

inline constexpr Colour red{230, 20, 20};
inline constexpr Colour green{20, 200, 40};
inline constexpr Colour blue{20, 40, 230};
inline constexpr Colour orange{250, 150, 30};
inline constexpr Colour grey_ground{236, 236, 236};

// Strip of 17 pictures of 16 x 16, picture i filled with strip_colour(i).
inline Colour strip_colour(int i) {
    return Colour{static_cast<std::uint8_t>(10 + i * 14), static_cast<std::uint8_t>(240 - i * 12),
                  static_cast<std::uint8_t>(i % 2 ? 200 : 60)};
}

// Row-major RGB triples for one 272 x 16 image; x / side picks the picture a column belongs to.
// The reserve is exact, 17 * 16 * 16 * 3 = 13056 bytes.
inline Picture picture_strip() {
    constexpr int count = 17;
    constexpr int side = 16;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(count * side * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < count * side; ++x) {
            const Colour c = strip_colour(x / side);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    }
    return Picture::from_rgb(count * side, side, rgb);
}

// What the handlers of the demo saw.
struct Events {
    // Looked up with operator[], so a control that was never clicked reads as 0 rather than being
    // missing.
    std::map<std::string, int> clicks;  // by control name (GBK)
    std::vector<std::string> tools;     // captions (GBK)
    int created = 0;
    // Starts true so that a window created while hidden shows up as false.
    bool visible_when_created = true;
    int close_requests = 0;
    // Read by the close-request handler at each call; while it is false every close request is
    // refused, and a test may set it later to let the window close.
    bool allow_close = false;
};

// Fills in only kind, name, geometry and text; every other field keeps its default until the
// caller sets it.
inline ControlLayout control(ControlKind kind, const std::string& name, int x, int y, int w, int h,
                             const std::string& text = {}) {
    ControlLayout layout;
    layout.kind = kind;
    layout.name = name;
    layout.x = x;
    layout.y = y;
    layout.width = w;
    layout.height = h;
    layout.text = text;
    return layout;
}

// visible goes straight into the layout, so a caller can have the window created hidden.
inline WindowLayout demo_window(Events& events, bool visible = true) {
    WindowLayout layout;
    layout.caption = "界面演示"_gbk;
    layout.position = platform::ui::Point{20, 20};
    layout.width = 703;
    layout.height = 424;
    layout.visible = visible;
    // Returns one handler per control; the name is captured by value, so each handler counts into
    // its own entry of the shared Events.
    const auto count_click = [&events](const std::string& name) {
        return [&events, name](platform::ui::Window&) { ++events.clicks[name]; };
    };

    auto& c = layout.controls;
    // A toolbar from the picture strip, separators between buttons.
    ControlLayout bar = control(ControlKind::tool_bar, "工具条1"_gbk, 0, 0, 696, 27);
    bar.picture_strip = picture_strip();
    bar.strip_count = 17;
    // Entries with an empty caption and index -1 are the separators; the captioned entries use
    // strip pictures 3, 15, 1 and 14, all within the 17 pictures of the strip.
    bar.tools = {{"新建任务"_gbk, 3, true, false},  {{}, -1, true, true},
                 {"开始分析"_gbk, 15, true, false}, {{}, -1, true, true},
                 {"开始下载"_gbk, 1, false, false}, {{}, -1, true, true},
                 {"使用帮助"_gbk, 14, true, false}};
    c.push_back(bar);

    c.push_back(control(ControlKind::label, "标签_普通"_gbk, 8, 32, 120, 16, "图片文件"_gbk));
    ControlLayout wrap = control(ControlKind::label, "标签_换行"_gbk, 8, 52, 100, 48,
                                 "本程序可以帮助您升级软件到最新版本。"_gbk);
    wrap.state.wrap = true;
    c.push_back(wrap);
    ControlLayout centred =
        control(ControlKind::label, "标签_居中"_gbk, 8, 104, 100, 20, "大小"_gbk);
    centred.state.centre = true;
    centred.state.back_colour = grey_ground;
    c.push_back(centred);
    ControlLayout blue_label = control(ControlKind::label, "标签_蓝字"_gbk, 8, 128, 144, 24,
                                       "线路：北京BGP多线服务器"_gbk);
    blue_label.state.text_colour = blue;
    c.push_back(blue_label);

    ControlLayout button =
        control(ControlKind::push_button, "按钮1"_gbk, 136, 32, 80, 32, "提交下载"_gbk);
    button.on_click = count_click(button.name);
    c.push_back(button);
    ControlLayout off =
        control(ControlKind::push_button, "按钮_禁用"_gbk, 136, 70, 80, 28, "取消"_gbk);
    off.state.disabled = true;
    // The disabled button still gets a counting handler, so its count staying at 0 shows that no
    // click reached it.
    off.on_click = count_click(off.name);
    c.push_back(off);

    ControlLayout next =
        control(ControlKind::picture_button, "图形按钮_下一步"_gbk, 249, 250, 72, 22);
    next.pictures = {Picture::filled(72, 22, red), Picture::filled(72, 22, green),
                     Picture::filled(72, 22, orange), Picture::filled(72, 22, blue)};
    next.on_click = count_click(next.name);
    c.push_back(next);

    c.push_back(control(ControlKind::edit_box, "编辑框1"_gbk, 224, 32, 216, 24, "http://www."_gbk));
    ControlLayout multi = control(ControlKind::edit_box, "编辑框_出错提示"_gbk, 224, 60, 216, 60);
    multi.state.multiline = true;
    c.push_back(multi);

    ControlLayout check =
        control(ControlKind::check_box, "选择框1"_gbk, 224, 124, 120, 20, "记住地址"_gbk);
    check.on_click = count_click(check.name);
    c.push_back(check);
    ControlLayout link =
        control(ControlKind::hyperlink, "超链接1"_gbk, 224, 148, 120, 20, "官方网站"_gbk);
    link.url = "http://127.0.0.1/";
    link.on_click = count_click(link.name);
    c.push_back(link);

    ControlLayout side = control(ControlKind::picture_box, "图片框_左图"_gbk, 600, 30, 60, 80);
    // The picture is half the box's height, 60 x 40 in a 60 x 80 box.
    side.picture = Picture::filled(60, 40, orange);  // the lower half stays ground
    c.push_back(side);

    // A panel whose children reach outside it and are clipped.
    ControlLayout panel =
        control(ControlKind::picture_box, "图片框_更新列表"_gbk, 112, 180, 296, 98);
    c.push_back(panel);
    // 768 pixels tall inside a panel 98 high: all but the top part is clipped by the panel.
    ControlLayout status = control(ControlKind::list_box, "列表框_状态"_gbk, 240, 18, 62, 768);
    status.parent = panel.name;
    status.state.disabled = true;
    status.state.tab_stop = true;
    c.push_back(status);
    // A 2-pixel-wide group box used as a vertical rule, from y = -9 with height 136, so it runs
    // past both the top and bottom of the 98-high panel.
    ControlLayout rule = control(ControlKind::group_box, "分组框3"_gbk, 240, -9, 2, 136);
    rule.parent = panel.name;
    c.push_back(rule);
    ControlLayout files = control(ControlKind::list_box, "列表框_更新文件"_gbk, -1, 18, 242, 85);
    files.parent = panel.name;
    c.push_back(files);
    ControlLayout title =
        control(ControlKind::label, "标签4"_gbk, -1, -1, 184, 20, "文 件 名 称"_gbk);
    title.parent = panel.name;
    title.state.centre = true;
    title.state.back_colour = red;
    c.push_back(title);

    // A group box holding controls placed relative to it.
    ControlLayout group =
        control(ControlKind::group_box, "分组框_输入"_gbk, 448, 120, 240, 60, "输入"_gbk);
    c.push_back(group);
    ControlLayout inner =
        control(ControlKind::label, "标签_组内"_gbk, 16, 24, 56, 16, "网站地址："_gbk);
    inner.parent = group.name;
    c.push_back(inner);
    // A 450 x 2 group box used as a horizontal rule.
    c.push_back(control(ControlKind::group_box, "分组框1"_gbk, 4, 284, 450, 2));

    ControlLayout view = control(ControlKind::list_view, "超级列表框1"_gbk, 448, 184, 240, 100);
    view.columns = {
        {"申请日期"_gbk, 110}, {"下载地址"_gbk, 200}, {"下载进度"_gbk, 100}, {"取回地址"_gbk, 100}};
    c.push_back(view);

    c.push_back(control(ControlKind::canvas, "画板_水晶进度条_1"_gbk, 112, 300, 297, 20));

    ControlLayout bottom = control(ControlKind::status_bar, "状态条1"_gbk, 0, 0, 0, 0);
    // The three parts add up to 700 pixels, against the window's width of 703.
    bottom.part_widths = {350, 150, 200};
    c.push_back(bottom);

    // Records whether the window was already visible when its created handler ran.
    layout.on_created = [&events](platform::ui::Window& w) {
        ++events.created;
        events.visible_when_created = w.visible();
    };
    // The answer returned here decides whether the close goes ahead.
    layout.on_close_request = [&events](platform::ui::Window&) {
        ++events.close_requests;
        return events.allow_close;
    };
    layout.on_tool_click = [&events](platform::ui::Window&, const std::string& caption) {
        events.tools.push_back(caption);
    };
    return layout;
}

}  // namespace demo
