/*
 * Lets callers on the window thread see the innermost open message box as a person sees it, press
 * one of its buttons by answer, and draw an icon opaque over a ground colour. Each call looks the
 * box up again through MessageDialog::innermost, so nothing is kept between calls.
 */
#include "platform/ui/shown_message_box.h"

#include "platform/text.h"
#include "platform/ui/message_dialog.h"
#include "platform/ui/widgets.h"

namespace platform::ui {

std::optional<ShownMessageBox> shown_message_box() {
    const detail::MessageDialog* box = detail::MessageDialog::innermost();
    if (box == nullptr) {
        return std::nullopt;
    }
    ShownMessageBox shown;
    shown.record = box->record();
    for (const std::string& label : box->button_labels()) {
        // Labels come from the box as UTF-8 and are converted to GBK lossily, to match the GBK
        // record.
        shown.button_labels.push_back(utf8_to_gbk_lossy(label));
    }
    shown.picture = detail::capture_area(const_cast<detail::MessageDialog*>(box), box->area());
    shown.icon_area = box->icon_area();
    return shown;
}

bool press_message_box_button(MessageAnswer answer) {
    detail::MessageDialog* box = detail::MessageDialog::innermost();
    return box != nullptr && box->press(answer);
}

Picture message_icon_picture(MessageIcon icon, Colour ground) {
    const wxImage icon_image = detail::message_icon_image(icon);
    if (!icon_image.IsOk()) {
        return Picture();
    }
    wxImage image(icon_image.GetWidth(), icon_image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int alpha = icon_image.GetAlpha(x, y);
            auto over = [alpha](int top, int below) {
                // This is a straight alpha blend with rounding. For example, top 255 over ground 0
                // at alpha 128 gives (32640 + 127) / 255 = 128. The result has no alpha channel,
                // so it is opaque.
                return static_cast<unsigned char>((top * alpha + below * (255 - alpha) + 127) /
                                                  255);
            };
            image.SetRGB(x, y, over(icon_image.GetRed(x, y), ground.red),
                         over(icon_image.GetGreen(x, y), ground.green),
                         over(icon_image.GetBlue(x, y), ground.blue));
        }
    }
    return Picture(image);
}

}  // namespace platform::ui
