// Message boxes as the program shows them: five forms, the program's caption
// as the default title, answers from the test responder.

#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_recorder.h"

namespace platform::ui {
namespace {

using namespace platform::literals;

// The two calls that pass a title keep it. The three that pass none get the caption set just
// above.
TEST(MessageBox, EachFormShowsItsIconButtonsAndTitle) {
    set_program_caption("Pictrawl");
    // While the recorder lives, boxes are recorded rather than shown, and with no answer planned
    // ask_question gets Yes.
    MessageRecorder boxes;
    show_message("请升级至最新版本使用！"_gbk);
    EXPECT_TRUE(ask_question("发现最新版本，当前版本需要升级！是否现在升级？"_gbk, "询问"_gbk));
    show_exclamation("没有内容可以显示！...."_gbk);
    show_information("添加完成"_gbk);
    show_error("提交错误！"_gbk, "离线下载"_gbk);
    const std::vector<MessageRecord> expected = {
        {"请升级至最新版本使用！"_gbk, "Pictrawl", MessageIcon::none, MessageButtons::ok},
        {"发现最新版本，当前版本需要升级！是否现在升级？"_gbk, "询问"_gbk, MessageIcon::question,
         MessageButtons::yes_no},
        {"没有内容可以显示！...."_gbk, "Pictrawl", MessageIcon::exclamation, MessageButtons::ok},
        {"添加完成"_gbk, "Pictrawl", MessageIcon::information, MessageButtons::ok},
        {"提交错误！"_gbk, "离线下载"_gbk, MessageIcon::error, MessageButtons::ok},
    };
    EXPECT_EQ(boxes.records(), expected);
}

TEST(MessageBox, AnswersComeFromTheResponderAndTheCaptionFollowsTheProgram) {
    MessageRecorder boxes;
    // Planned answers are used in order: the first question gets No, the second gets Yes, and the
    // third has none left.
    boxes.plan_answer(MessageAnswer::no);
    boxes.plan_answer(MessageAnswer::yes);
    EXPECT_FALSE(ask_question("a", "询问"_gbk));
    EXPECT_TRUE(ask_question("b", "询问"_gbk));
    EXPECT_TRUE(ask_question("c", "询问"_gbk)) << "nothing planned: Yes";
    // The default title is read when each box is shown, so a changed caption reaches the next box.
    // The caption is put back at the end because the setting is process-wide.
    set_program_caption("在线更新"_gbk);
    EXPECT_EQ(show_message_box("d", "", MessageIcon::none, MessageButtons::ok), MessageAnswer::ok);
    EXPECT_EQ(boxes.last().title, "在线更新"_gbk);
    set_program_caption("Pictrawl");
}

}  // namespace
}  // namespace platform::ui
