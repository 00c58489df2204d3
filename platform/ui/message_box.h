#pragma once
// Message boxes. Texts and titles are GBK; an empty title shows the program's
// caption (set_program_caption). Callable from any thread: a worker blocks
// until the box has been closed and gets the answer. The box is modal to the
// window that is active (or the open modal dialog).

#include <functional>
#include <string>
#include <string_view>

namespace platform::ui {

enum class MessageIcon { none, question, exclamation, information, error };
enum class MessageButtons { ok, yes_no };
// `dismissed`: no box could be shown because the layer is not running.
enum class MessageAnswer { dismissed, ok, yes, no };

MessageAnswer show_message_box(std::string_view text, std::string_view title, MessageIcon icon,
                               MessageButtons buttons);

// The forms the program uses.
void show_message(std::string_view text, std::string_view title = {});  // OK, no icon
bool ask_question(std::string_view text, std::string_view title);       // Yes/No, question icon
void show_exclamation(std::string_view text, std::string_view title = {});
void show_information(std::string_view text, std::string_view title = {});
void show_error(std::string_view text, std::string_view title = {});

// What a box would have shown. `text` and `title` are GBK (the title as
// shown, i.e. the program caption when none was given); a character the
// layer's own messages name and GBK cannot hold appears as "?" in `text`.
struct MessageRecord {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::none;
    MessageButtons buttons = MessageButtons::ok;
    bool operator==(const MessageRecord&) const = default;
};

// While a responder is installed, no box is shown: the responder is called
// on the window thread in its place and its answer is returned. An empty
// function removes it. For tests.
using MessageResponder = std::function<MessageAnswer(const MessageRecord&)>;
void set_message_responder(MessageResponder responder);

}  // namespace platform::ui
