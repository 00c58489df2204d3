#pragma once
// The layer's own message box (private): the icon drawn by the layer, the
// text, and buttons whose captions are the program's own ("确定", "是",
// "否") whatever the locale. Window thread only.

#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <wx/image.h>

#include "platform/ui/message_box.h"
#include "platform/ui/types.h"

class wxButton;
class wxStaticBitmap;

namespace platform::ui::detail {

// Icons are squares of this many pixels.
inline constexpr int message_icon_size = 32;

// The icon as the boxes draw it, with its alpha; an empty image for none.
wxImage message_icon_image(MessageIcon icon);

class MessageDialog : public wxDialog {
  public:
    // `text` and `title` are UTF-8 ("\r\n" as a line break).
    MessageDialog(wxWindow* parent, const std::string& text, const std::string& title,
                  MessageIcon icon, MessageButtons buttons);
    ~MessageDialog() override;

    // Shows the box modally; the answer of the button pressed. Closing the
    // box otherwise answers OK, or No for a question.
    MessageAnswer run();

    // Presses the button that gives `answer`; false when the box has none.
    bool press(MessageAnswer answer);

    // What the box shows: texts in GBK.
    const MessageRecord& record() const { return record_; }
    // The button captions (UTF-8), left to right.
    std::vector<std::string> button_labels() const;
    // The client area, where everything of the box lies.
    wxWindow* area() const { return panel_; }
    // Where the icon lies in area(); empty without one.
    Rect icon_area() const;

    // The innermost box whose modal loop runs now, else null.
    static MessageDialog* innermost();

  private:
    MessageRecord record_;  // GBK texts
    wxWindow* panel_ = nullptr;
    wxStaticBitmap* icon_ = nullptr;
    std::vector<std::pair<wxButton*, MessageAnswer>> buttons_;
};

}  // namespace platform::ui::detail
