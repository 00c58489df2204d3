// Windows built from layout tables: controls found by name, placed relative
// to their parents, clipped by panels, driven through the toolkit's events.

#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include "platform/ui/event_wait.h"
#include "platform/ui/message_recorder.h"
#include "platform/ui/user_input.h"
#include "platform/ui/wait_cursor.h"
#include "tests/ui/demo_layout.h"
#include "tests/ui/dispatch_probe.h"

namespace platform::ui {
namespace {

using namespace platform::literals;

// Dark means a channel sum below 330, an average under 110: (100,100,100) counts as dark,
// (128,128,128) does not.
bool dark(Colour c) {
    return c.red + c.green + c.blue < 3 * 110;
}

// Visits every pixel once and counts those for which the test returns true.
int count_pixels(const Picture& p, const std::function<bool(Colour)>& test) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            n += test(p.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Opens the demo window with events_ as its event recorder. events_ is declared first, so it is
// destroyed last and outlives the window's handlers.
class DemoWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A null window means the demo layout was refused, as RefusesBrokenTables shows happens
        // for broken tables.
        window_ = Window::open(demo::demo_window(events_));
        ASSERT_TRUE(window_);
        // A capture waits for the window's next frame: it is mapped and painted.
        (void)window_->capture();
    }
    void TearDown() override {
        // The window is closed first, then the events its closing queued are handled, so nothing
        // of it reaches the next test.
        window_.reset();
        run_pending_events();
    }
    demo::Events events_;
    std::unique_ptr<Window> window_;
};

TEST_F(DemoWindow, FindsEveryControlByNameAtItsPlaceRelativeToItsParent) {
    struct Case {
        std::string name;
        ControlKind kind;
        Rect bounds;
    };
    // Bounds are relative to the parent control and come straight from the table. Negative
    // positions and sizes larger than the parent are kept, not corrected.
    const Case cases[] = {
        {"工具条1"_gbk, ControlKind::tool_bar, {0, 0, 696, 27}},
        {"标签_普通"_gbk, ControlKind::label, {8, 32, 120, 16}},
        {"按钮1"_gbk, ControlKind::push_button, {136, 32, 80, 32}},
        {"图形按钮_下一步"_gbk, ControlKind::picture_button, {249, 250, 72, 22}},
        {"编辑框1"_gbk, ControlKind::edit_box, {224, 32, 216, 24}},
        {"选择框1"_gbk, ControlKind::check_box, {224, 124, 120, 20}},
        {"超链接1"_gbk, ControlKind::hyperlink, {224, 148, 120, 20}},
        {"图片框_更新列表"_gbk, ControlKind::picture_box, {112, 180, 296, 98}},
        {"列表框_状态"_gbk, ControlKind::list_box, {240, 18, 62, 768}},
        {"分组框3"_gbk, ControlKind::group_box, {240, -9, 2, 136}},
        {"列表框_更新文件"_gbk, ControlKind::list_box, {-1, 18, 242, 85}},
        {"标签4"_gbk, ControlKind::label, {-1, -1, 184, 20}},
        {"标签_组内"_gbk, ControlKind::label, {16, 24, 56, 16}},
        {"超级列表框1"_gbk, ControlKind::list_view, {448, 184, 240, 100}},
        {"画板_水晶进度条_1"_gbk, ControlKind::canvas, {112, 300, 297, 20}},
    };
    for (const Case& c : cases) {
        const Control control = window_->control(c.name);
        // Names are passed around as GBK bytes, so messages convert them to UTF-8 to stay
        // readable.
        ASSERT_TRUE(control.valid()) << gbk_to_utf8(c.name);
        EXPECT_EQ(control.kind(), c.kind) << gbk_to_utf8(c.name);
        EXPECT_EQ(control.bounds(), c.bounds) << gbk_to_utf8(c.name);
    }
    EXPECT_TRUE(window_->canvas("画板_水晶进度条_1"_gbk) != nullptr);
    // Typed lookups refuse a name of another kind and unknown names.
    EXPECT_FALSE(window_->label("按钮1"_gbk).valid());
    EXPECT_FALSE(window_->push_button("没有这个"_gbk).valid());
    // The client area is the layout's size less the frame allowance.
    EXPECT_EQ(window_->client_area(),
              (Rect{0, 0, 703 - frame_allowance_width, 424 - frame_allowance_height}));
    EXPECT_EQ(window_->caption(), "界面演示"_gbk);
}

TEST_F(DemoWindow, InitialStatesAndCreatedEvent) {
    EXPECT_EQ(events_.created, 1);
    // The created handler runs exactly once, before the window becomes visible.
    EXPECT_FALSE(events_.visible_when_created) << "created runs before the window is shown";
    EXPECT_TRUE(window_->visible());
    EXPECT_FALSE(window_->push_button("按钮_禁用"_gbk).enabled());
    EXPECT_FALSE(window_->list_box("列表框_状态"_gbk).enabled());
    EXPECT_TRUE(window_->push_button("按钮1"_gbk).enabled());
    EXPECT_EQ(window_->edit_box("编辑框1"_gbk).text(), "http://www."_gbk);
    // 分组框3 is 2 pixels wide in the table and is shown as a rule, not a framed box.
    EXPECT_TRUE(window_->group_box("分组框3"_gbk).is_rule());
    EXPECT_TRUE(window_->group_box("分组框1"_gbk).is_rule());
    EXPECT_FALSE(window_->group_box("分组框_输入"_gbk).is_rule());
}

TEST(HiddenWindow, StaysHiddenUntilShown) {
    demo::Events events;
    // The second argument asks for a hidden window. Running pending events lets the created
    // handler run while the window stays hidden until show().
    auto window = Window::open(demo::demo_window(events, false));
    ASSERT_TRUE(window);
    run_pending_events();
    EXPECT_EQ(events.created, 1);
    EXPECT_FALSE(window->visible());
    window->show();
    EXPECT_TRUE(window->visible());
}

TEST(Layout, RefusesBrokenTables) {
    // Builds a minimal valid 10×10 label, so each case breaks only the rule it names.
    const auto label = [](std::string name, std::string parent = {}) {
        ControlLayout c;
        c.kind = ControlKind::label;
        c.name = std::move(name);
        c.parent = std::move(parent);
        c.width = 10;
        c.height = 10;
        return c;
    };
    struct Case {
        const char* what;
        std::vector<ControlLayout> controls;
    };
    ControlLayout button = label("b");
    button.kind = ControlKind::push_button;
    ControlLayout negative = label("n");
    negative.width = -1;
    ControlLayout strip = label("t");
    strip.kind = ControlKind::tool_bar;
    // The tool asks for picture 2 of a strip of 2 pictures, which the case calls outside the
    // strip.
    strip.strip_count = 2;
    strip.tools = {{"x", 2, true, false}};
    ControlLayout unlabelled = label("e");
    unlabelled.kind = ControlKind::edit_box;
    unlabelled.labelled_by = "none";
    // Copies the edit box, then points it at "b", which exists but is a push button, not a label.
    ControlLayout by_button = unlabelled;
    by_button.labelled_by = "b";
    const Case cases[] = {
        {"duplicate name", {label("a"), label("a")}},
        {"parent declared later", {label("a", "p"), label("p")}},
        {"parent is no container", {button, label("a", "b")}},
        {"negative size", {negative}},
        {"picture outside strip", {strip}},
        {"no name", {label("")}},
        {"labelled by an unknown control", {unlabelled}},
        {"labelled by no label", {button, by_button}},
    };
    for (const Case& c : cases) {
        WindowLayout layout;
        // The 100×100 window itself is valid, so any refusal comes from the controls.
        layout.width = 100;
        layout.height = 100;
        layout.controls = c.controls;
        // Both validate_layout and Window::open refuse the table; open gives null rather than a
        // partly built window.
        EXPECT_FALSE(validate_layout(layout).ok()) << c.what;
        EXPECT_EQ(Window::open(layout), nullptr) << c.what;
    }
}

TEST_F(DemoWindow, ClicksReachTheHandlerOfTheControlByName) {
    const std::string names[] = {"按钮1"_gbk, "图形按钮_下一步"_gbk, "选择框1"_gbk, "超链接1"_gbk};
    for (const std::string& name : names) {
        EXPECT_TRUE(simulate_click(window_->control(name))) << gbk_to_utf8(name);
        EXPECT_EQ(events_.clicks[name], 1) << gbk_to_utf8(name);
    }
    // A click on a check box also toggles it: unchecked to checked.
    EXPECT_TRUE(window_->check_box("选择框1"_gbk).checked());
    // A disabled button takes no click; enabled again, it does.
    const PushButton off = window_->push_button("按钮_禁用"_gbk);
    // A click on a disabled control reports false and never reaches the handler.
    EXPECT_FALSE(simulate_click(off));
    EXPECT_EQ(events_.clicks["按钮_禁用"_gbk], 0);
    off.set_enabled(true);
    EXPECT_TRUE(simulate_click(off));
    EXPECT_EQ(events_.clicks["按钮_禁用"_gbk], 1);
    // A handler set later replaces the table's.
    int replaced = 0;
    // After the replacement, the table's handler keeps its earlier count of 1.
    window_->set_click_handler("按钮1"_gbk, [&](Window&) { ++replaced; });
    simulate_click(window_->control("按钮1"_gbk));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(events_.clicks["按钮1"_gbk], 1);
}

TEST_F(DemoWindow, PictureButtonShowsThePictureOfItsState) {
    const PictureButton next = window_->picture_button("图形按钮_下一步"_gbk);
    // (36, 11) is the centre of the 72×22 button. The demo pictures are red for normal, green for
    // hot, orange for pressed and blue for disabled.
    const auto shown = [&] { return next.render().pixel(36, 11); };
    EXPECT_EQ(next.shown_state(), ButtonState::normal);
    EXPECT_EQ(shown(), demo::red);
    simulate_hover(next, true);
    EXPECT_EQ(next.shown_state(), ButtonState::hot);
    EXPECT_EQ(shown(), demo::green);
    simulate_press(next, true);
    EXPECT_EQ(next.shown_state(), ButtonState::pressed);
    EXPECT_EQ(shown(), demo::orange);
    EXPECT_EQ(events_.clicks["图形按钮_下一步"_gbk], 0) << "a click needs the release";
    // Releasing while pressed and still hovered clicks, and the button goes back to hot, not
    // normal.
    simulate_press(next, false);
    EXPECT_EQ(events_.clicks["图形按钮_下一步"_gbk], 1);
    EXPECT_EQ(next.shown_state(), ButtonState::hot);
    simulate_hover(next, false);
    EXPECT_EQ(shown(), demo::red);

    next.set_enabled(false);
    EXPECT_EQ(next.shown_state(), ButtonState::disabled);
    EXPECT_EQ(shown(), demo::blue);
    EXPECT_FALSE(simulate_click(next));

    // Pictures swapped at run time: the fourth stays, an empty one falls
    // back to the normal picture.
    next.set_enabled(true);
    // Pictures are given in normal, hot, pressed, disabled order. The empty hot picture makes
    // hovering show the normal grey.
    next.set_pictures({Picture::filled(72, 22, demo::grey_ground), Picture(),
                       Picture::filled(72, 22, demo::orange), next.picture(ButtonState::disabled)});
    EXPECT_EQ(shown(), demo::grey_ground);
    simulate_hover(next, true);
    EXPECT_EQ(shown(), demo::grey_ground);
    next.set_enabled(false);
    EXPECT_EQ(shown(), demo::blue);
}

TEST_F(DemoWindow, LabelsWrapCentreColourAndMove) {
    const Label wrapped = window_->label("标签_换行"_gbk);
    const std::vector<std::string> lines = wrapped.shown_lines();
    // Rejoining the wrapped lines must give back the text exactly, so wrapping neither drops nor
    // adds characters.
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
    }
    EXPECT_EQ(joined, "本程序可以帮助您升级软件到最新版本。"_gbk)
        << "no character lost by wrapping";
    wrapped.set_wrap(false);
    EXPECT_EQ(wrapped.shown_lines().size(), 1u);

    // "\r\n" starts a line.
    const Label plain = window_->label("标签_普通"_gbk);
    // "\r\n" breaks the shown lines, while text() keeps the line end as set.
    plain.set_text("第一行\r\n第二行"_gbk);
    EXPECT_EQ(plain.shown_lines(), (std::vector<std::string>{"第一行"_gbk, "第二行"_gbk}));
    EXPECT_EQ(plain.text(), "第一行\r\n第二行"_gbk);

    // Back colour fills the label; the text of a centred label lies in its
    // middle: as many dark pixels left of the centre as right of it.
    const Picture centred = window_->label("标签_居中"_gbk).render();
    EXPECT_EQ(centred.pixel(1, 1), demo::grey_ground);
    int left = 0;
    int right = 0;
    for (int y = 0; y < centred.height(); ++y) {
        for (int x = 0; x < centred.width(); ++x) {
            if (dark(centred.pixel(x, y))) {
                (x < centred.width() / 2 ? left : right) += 1;
            }
        }
    }
    EXPECT_GT(left, 5);
    // Balanced within a third of all dark pixels: with 60 in total, left and right may differ by
    // up to 20.
    EXPECT_NEAR(left, right, (left + right) / 3);

    const Picture coloured = window_->label("标签_蓝字"_gbk).render();
    // Blue text shows up as more than 10 pixels with blue above 150 and red below 120.
    EXPECT_GT(count_pixels(coloured, [](Colour c) { return c.blue > 150 && c.red < 120; }), 10);

    // set_top changes only y; move sets x and y. The 120×16 size stays in both cases.
    plain.set_top(63);
    EXPECT_EQ(plain.bounds(), (Rect{8, 63, 120, 16}));
    plain.move(116, 217);
    EXPECT_EQ(plain.bounds(), (Rect{116, 217, 120, 16}));
}

// The screen shows Chinese text: a CJK font is installed and used.
TEST_F(DemoWindow, ChineseTextRenders) {
    const Label label = window_->label("标签_普通"_gbk);
    // Rendered with its text, then empty, so every difference between the two pictures comes from
    // the glyphs.
    const Picture text = label.render();
    label.set_text("");
    const Picture blank = label.render();
    const int glyph_pixels = count_pixels(text, dark);
    EXPECT_EQ(count_pixels(blank, dark), 0);
    EXPECT_GT(glyph_pixels, 40) << "图片文件 drew too few dark pixels";
    int differing = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            differing += text.pixel(x, y) == blank.pixel(x, y) ? 0 : 1;
        }
    }
    EXPECT_GT(differing, 40);

    // Other characters draw other glyphs.
    label.set_text("下载完毕"_gbk);
    const Picture other = label.render();
    int changed = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            changed += text.pixel(x, y) == other.pixel(x, y) ? 0 : 1;
        }
    }
    EXPECT_GT(changed, 40);

    // The same where the toolkit draws the window: the label, and the
    // caption of one of the toolkit's own buttons.
    label.set_text("图片文件"_gbk);
    // The same bounds 按钮1 has in the lookup table.
    const Rect button{136, 32, 80, 32};
    const Picture with_caption = window_->capture();
    // Capturing with and without the caption attributes the extra dark pixels to the toolkit
    // drawing the caption itself.
    window_->push_button("按钮1"_gbk).set_text("");
    const Picture without_caption = window_->capture();
    EXPECT_GT(count_pixels(with_caption.crop(Rect{8, 32, 120, 16}), dark), 40);
    EXPECT_GT(count_pixels(with_caption.crop(button), dark),
              count_pixels(without_caption.crop(button), dark) + 40)
        << "提交下载 on the button";
}

TEST_F(DemoWindow, PanelsClipTheirChildren) {
    // "标签4" lies at (-1, -1) in the panel at (112, 180) and is red.
    const Picture screen = window_->capture();
    // (132, 185) lies inside both the red label and the panel.
    EXPECT_EQ(screen.pixel(112 + 20, 180 + 5), demo::red);
    // The label's row at y -1 lands at window row 179, one row above the panel's top edge.
    EXPECT_NE(screen.pixel(112 + 20, 180 - 1), demo::red)
        << "the label's first row lies above the panel and must be clipped";
    EXPECT_NE(screen.pixel(112 - 1, 180 + 5), demo::red);
    // The 768-pixel list box ends at the panel's lower edge.
    const Colour ground = screen.pixel(112 + 250, 180 + 98 + 2);
    EXPECT_EQ(ground, screen.pixel(5, 180 + 98 + 2)) << "list box drawn below the panel";
    // The picture box shows its picture, the rest is ground.
    EXPECT_EQ(screen.pixel(600 + 5, 30 + 5), demo::orange);
    EXPECT_EQ(screen.pixel(600 + 5, 30 + 60), screen.pixel(5, 180 + 98 + 2));
}

TEST_F(DemoWindow, EditBoxesHoldGbkTextAndTakeTyping) {
    const EditBox address = window_->edit_box("编辑框1"_gbk);
    // Setting the text puts the caret at the end, so typing appends. The typed string is UTF-8 yet
    // reads back as GBK.
    address.set_text("网站"_gbk);
    EXPECT_EQ(address.text(), "网站"_gbk);
    address.set_focus();
    EXPECT_TRUE(address.has_focus());
    EXPECT_TRUE(simulate_typing(address, "地址abc"));
    EXPECT_EQ(address.text(), "网站地址abc"_gbk);

    const EditBox multi = window_->edit_box("编辑框_出错提示"_gbk);
    multi.set_text("    第一行\r\n第二行"_gbk);
    EXPECT_EQ(multi.text(), "    第一行\r\n第二行"_gbk);
    EXPECT_FALSE(multi.has_focus());
    multi.set_focus();
    EXPECT_TRUE(multi.has_focus());
    // Focus moves: giving it to the multi-line box takes it from the address box.
    EXPECT_FALSE(address.has_focus());
}

TEST_F(DemoWindow, TypedCharactersOutsideGbkAreRefusedWithAMessage) {
    MessageRecorder boxes;
    const EditBox address = window_->edit_box("编辑框1"_gbk);
    address.set_text("abc"_gbk);
    address.set_focus();
    struct Case {
        const char* typed;  // UTF-8
        const char* code;   // named in the message
    };
    // An emoji outside the BMP and a Hangul syllable, neither of which GBK holds. The "x" typed
    // with the emoji is refused too, so the text stays "abc".
    const Case cases[] = {{"x😀", "U+1F600"}, {"한", "U+D55C"}};
    for (const Case& c : cases) {
        const std::size_t before = boxes.count();
        EXPECT_TRUE(simulate_typing(address, c.typed));
        EXPECT_EQ(address.text(), "abc"_gbk) << c.typed << ": the previous text comes back";
        // The message box arrives later through the event loop, hence waiting for it. Exactly one
        // box appears per refusal.
        ASSERT_TRUE(run_events_until([&] { return boxes.count() == before + 1; })) << c.typed;
        const MessageRecord box = boxes.last();
        EXPECT_NE(box.text.find(c.code), std::string::npos) << gbk_to_utf8(box.text);
        EXPECT_EQ(box.icon, MessageIcon::exclamation);
    }
    // Characters GBK holds, including the euro sign of code page 936, pass.
    EXPECT_TRUE(simulate_typing(address, "€中"));
    EXPECT_EQ(address.text(), "abc€中"_gbk);
    run_pending_events();
    // Accepted typing adds no message box, so the count stays at the two refusals.
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(DemoWindow, ListBoxesAreDrivenWhileDisabled) {
    const ListBox status = window_->list_box("列表框_状态"_gbk);
    ASSERT_FALSE(status.enabled());
    // A disabled list box still takes changes from the program. The two top insertions push the
    // empty row down to index 2.
    status.append(""_gbk);
    status.insert_at_top("完成"_gbk);
    status.insert_at_top("完成"_gbk);
    EXPECT_EQ(status.count(), 3);
    EXPECT_EQ(status.row(0), "完成"_gbk);
    EXPECT_EQ(status.row(2), "");
    EXPECT_EQ(status.row(3), "") << "outside the list";
    status.select(2);
    EXPECT_EQ(status.selection(), 2);
    status.ensure_visible(2);
    // Selecting past the end clears the selection and reports -1.
    status.select(7);
    EXPECT_EQ(status.selection(), -1);
    const ListBox files = window_->list_box("列表框_更新文件"_gbk);
    EXPECT_EQ(files.append("a.exe"), 0);
    EXPECT_EQ(files.append("b.dll"), 1);
    // An insert position past the end is clamped, so "c.dat" becomes row 2.
    files.insert(99, "c.dat");
    EXPECT_EQ(files.row(2), "c.dat");
    files.clear();
    EXPECT_EQ(files.count(), 0);
}

TEST_F(DemoWindow, ReportListViewRowsAndCells) {
    const ListView view = window_->list_view("超级列表框1"_gbk);
    ASSERT_EQ(view.column_count(), 4);
    EXPECT_EQ(view.column_title(1), "下载地址"_gbk);
    EXPECT_EQ(view.column_width(2), 100);
    EXPECT_EQ(view.append_row("图片文件"_gbk), 0);
    view.set_cell(0, 1, "http://127.0.0.1/a.jpg");
    view.set_cell(0, 2, "分析完毕"_gbk);
    EXPECT_EQ(view.cell(0, 0), "图片文件"_gbk);
    EXPECT_EQ(view.cell(0, 2), "分析完毕"_gbk);
    // Outside the list: ignored, read as empty.
    view.set_cell(0, 4, "x");
    view.set_cell(5, 0, "x");
    EXPECT_EQ(view.cell(0, 4), "");
    EXPECT_EQ(view.row_count(), 1);
    // Insert at a position: the later rows move down.
    EXPECT_EQ(view.insert_row(0, "first"), 0);
    EXPECT_EQ(view.cell(1, 0), "图片文件"_gbk);
    // A negative position is clamped to 0.
    EXPECT_EQ(view.insert_row(-3, "clamped"), 0);
    EXPECT_EQ(view.insert_row(99, "last"), 3);
    view.delete_all();
    EXPECT_EQ(view.row_count(), 0);
    // An empty view reports no top row, -1.
    EXPECT_EQ(view.top_row(), -1);
}

TEST_F(DemoWindow, ReportListViewTakesManyRowsAndScrollsToOne) {
    const ListView view = window_->list_view("超级列表框1"_gbk);
    constexpr int rows = 100000;
    for (int i = 0; i < rows; ++i) {
        view.append_row("图片文件"_gbk);
    }
    EXPECT_EQ(view.row_count(), rows);
    view.set_cell(rows - 1, 2, "下载完毕"_gbk);
    EXPECT_EQ(view.cell(rows - 1, 2), "下载完毕"_gbk);
    EXPECT_EQ(view.top_row(), 0);
    // Pending events must run before the scroll shows in top_row. With the last row visible, the
    // top is within 20 rows of the end.
    view.ensure_visible(rows - 1);
    run_pending_events();
    EXPECT_GT(view.top_row(), rows - 20);
}

TEST_F(DemoWindow, ToolBarButtonsPicturesAndClicks) {
    const ToolBar bar = window_->tool_bar("工具条1"_gbk);
    // The table has separators as well, but only the 4 real buttons are counted and indexed.
    ASSERT_EQ(bar.button_count(), 4) << "separators are not buttons";
    EXPECT_EQ(bar.button_caption(1), "开始分析"_gbk);
    // Each button shows its picture of the strip.
    const Picture analyse = bar.button_picture("开始分析"_gbk);
    ASSERT_EQ(analyse.width(), 16);
    EXPECT_EQ(analyse.pixel(8, 8), demo::strip_colour(15));
    EXPECT_EQ(bar.button_picture("新建任务"_gbk).pixel(0, 0), demo::strip_colour(3));

    EXPECT_FALSE(bar.button_enabled("开始下载"_gbk));
    // A click on a disabled tool button returns false and records nothing; events_.tools ends up
    // with the two enabled clicks only, in order.
    EXPECT_FALSE(simulate_tool_click(bar, "开始下载"_gbk));
    EXPECT_TRUE(simulate_tool_click(bar, "开始分析"_gbk));
    bar.set_button_enabled("开始下载"_gbk, true);
    bar.set_button_enabled("开始分析"_gbk, false);
    EXPECT_TRUE(simulate_tool_click(bar, "开始下载"_gbk));
    EXPECT_FALSE(simulate_tool_click(bar, "开始分析"_gbk));
    EXPECT_EQ(events_.tools, (std::vector<std::string>{"开始分析"_gbk, "开始下载"_gbk}));
    // An unknown button name reads as disabled.
    EXPECT_FALSE(bar.button_enabled("没有"_gbk));
}

TEST_F(DemoWindow, StatusBarPartsAlongTheBottomEdge) {
    const StatusBar bar = window_->status_bar("状态条1"_gbk);
    ASSERT_EQ(bar.part_count(), 3);
    EXPECT_EQ(bar.part_width(0), 350);
    EXPECT_EQ(bar.part_width(2), 200);
    bar.set_part_text(2, "  现行时间"_gbk);
    bar.set_part_text(1, "  图片数量：12"_gbk);
    // Part 3 does not exist among parts 0 to 2, so the text is dropped; part 0 was never set and
    // reads empty.
    bar.set_part_text(3, "ignored");
    EXPECT_EQ(bar.part_text(2), "  现行时间"_gbk);
    EXPECT_EQ(bar.part_text(1), "  图片数量：12"_gbk);
    EXPECT_EQ(bar.part_text(0), "");
    const Rect area = window_->client_area();
    const Rect b = bar.bounds();
    // The bar spans the full client width and ends at the client area's bottom edge.
    EXPECT_EQ(b.y + b.height, area.height);
    EXPECT_EQ(b.width, area.width);
}

TEST_F(DemoWindow, CloseRequestMayBeRefused) {
    // The demo refuses while allow_close is false; the window and its handles stay valid.
    EXPECT_FALSE(window_->request_close());
    EXPECT_EQ(events_.close_requests, 1);
    EXPECT_TRUE(window_->is_open());
    EXPECT_TRUE(window_->label("标签_普通"_gbk).valid());

    events_.allow_close = true;
    const Label kept = window_->label("标签_普通"_gbk);
    EXPECT_TRUE(window_->request_close());
    EXPECT_FALSE(window_->is_open());
    // Handles of a closed window do nothing and read empty.
    EXPECT_FALSE(kept.valid());
    kept.set_text("x");
    EXPECT_EQ(kept.text(), "");
}

TEST_F(DemoWindow, WindowTimersTickWhileEventsAreDispatched) {
    int ticks = 0;
    window_->start_timer("时钟"_gbk, std::chrono::milliseconds(5), [&](Window&) { ++ticks; });
    EXPECT_TRUE(window_->timer_running("时钟"_gbk));
    EXPECT_TRUE(run_events_until([&] { return ticks >= 3; }));
    window_->stop_timer("时钟"_gbk);
    EXPECT_FALSE(window_->timer_running("时钟"_gbk));
    const int stopped_at = ticks;
    // After stopping, four 5 ms periods are dispatched and no tick may arrive in them.
    ASSERT_TRUE(test_support::dispatch_for_ticks(std::chrono::milliseconds(5), 4));
    EXPECT_EQ(ticks, stopped_at);
}

TEST(WindowTimer, DeclaredInTheTableRunsFromCreation) {
    int ticks = 0;
    WindowLayout layout;
    layout.caption = "时钟"_gbk;
    layout.width = 200;
    layout.height = 100;
    // Timers declared in the table start when the window opens, and closing the window ends them.
    layout.timers = {{"时钟"_gbk, std::chrono::milliseconds(5), [&](Window&) { ++ticks; }}};
    auto window = Window::open(layout);
    ASSERT_TRUE(window);
    EXPECT_TRUE(run_events_until([&] { return ticks >= 2; }));
    window->close();
    const int closed_at = ticks;
    ASSERT_TRUE(test_support::dispatch_for_ticks(std::chrono::milliseconds(5), 4));
    EXPECT_EQ(ticks, closed_at) << "timers end with their window";
}

TEST(WaitCursor, ShownWhileHeld) {
    EXPECT_FALSE(wait_cursor_shown());
    {
        // Shown for exactly the lifetime of the WaitCursor object, and hidden again when it is
        // destroyed.
        WaitCursor busy;
        EXPECT_TRUE(wait_cursor_shown());
    }
    EXPECT_FALSE(wait_cursor_shown());
}

}  // namespace
}  // namespace platform::ui
