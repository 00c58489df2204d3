/*
 * Routes every message box request to the window thread, where it either goes to an installed
 * responder or shows a MessageDialog modally. The public forms convert GBK text and title to UTF-8
 * on the calling thread. They then run detail::show_message_box_utf8 through
 * call_on_window_thread, which puts the program caption in place of an empty title. The responder
 * lives in a mutex-guarded global set by set_message_responder. Each box copies it under the lock
 * and calls the copy after the lock is released.
 */
#include "platform/ui/message_box.h"

#include <wx/utils.h>

#include <mutex>

#include "platform/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box_internal.h"
#include "platform/ui/message_dialog.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/window_core.h"
#include "platform/ui/window_thread.h"

namespace platform::ui {

namespace {

// Guards g_responder only, and is never held while a responder or dialog runs.
std::mutex g_responder_mutex;
MessageResponder g_responder;

}  // namespace

namespace detail {

MessageAnswer show_message_box_utf8(const std::string& text, const std::string& title,
                                    MessageIcon icon, MessageButtons buttons) {
    const std::string shown_title = title.empty() ? gbk_to_utf8(program_caption()) : title;
    MessageResponder responder;
    {
        std::lock_guard lock(g_responder_mutex);
        // The responder is copied rather than called under the lock, because a responder that
        // calls set_message_responder would otherwise deadlock on this non-recursive mutex.
        responder = g_responder;
    }
    if (responder) {
        const MessageRecord record{utf8_to_gbk_lossy(text), utf8_to_gbk_lossy(shown_title), icon,
                                   buttons};
        return responder(record);
    }
    MessageDialog box(message_parent(), text, shown_title, icon, buttons);
    // Disables every other top-level window for as long as `others` lives, so nothing outside the
    // box takes input while run() waits.
    const wxWindowDisabler others(&box);
    return box.run();
}

}  // namespace detail

MessageAnswer show_message_box(std::string_view text, std::string_view title, MessageIcon icon,
                               MessageButtons buttons) {
    const std::string utf8_text = gbk_to_utf8(text);
    const std::string utf8_title = gbk_to_utf8(title);
    // Capturing by reference holds only because the caller blocks until the box is answered.
    return call_on_window_thread(
        [&] { return detail::show_message_box_utf8(utf8_text, utf8_title, icon, buttons); });
}

void show_message(std::string_view text, std::string_view title) {
    (void)show_message_box(text, title, MessageIcon::none, MessageButtons::ok);
}

bool ask_question(std::string_view text, std::string_view title) {
    // A dismissed answer, given when the layer is not running, counts as No here.
    return show_message_box(text, title, MessageIcon::question, MessageButtons::yes_no) ==
           MessageAnswer::yes;
}

void show_exclamation(std::string_view text, std::string_view title) {
    (void)show_message_box(text, title, MessageIcon::exclamation, MessageButtons::ok);
}

void show_information(std::string_view text, std::string_view title) {
    (void)show_message_box(text, title, MessageIcon::information, MessageButtons::ok);
}

void show_error(std::string_view text, std::string_view title) {
    (void)show_message_box(text, title, MessageIcon::error, MessageButtons::ok);
}

void set_message_responder(MessageResponder responder) {
    std::lock_guard lock(g_responder_mutex);
    g_responder = std::move(responder);
}

}  // namespace platform::ui
