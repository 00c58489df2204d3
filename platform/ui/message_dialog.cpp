/*
 * Builds and runs the layer's own modal message box: an icon painted into a 32-pixel image, the
 * wrapped text, and one or two buttons with fixed captions and private ids. The constructor lays
 * everything out on a skinned panel, maps Enter and Escape to button ids, and registers the box in
 * a static list of open boxes; the destructor removes it again. innermost() reads that list so a
 * caller can find the box whose modal loop runs and press() one of its buttons. run() turns the
 * modal return code back into an answer through the same id mapping.
 */
#include "platform/ui/message_dialog.h"

#include <wx/brush.h>
#include <wx/button.h>
#include <wx/graphics.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/text.h"
#include "platform/ui/accessible.h"
#include "platform/ui/skin.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/widgets.h"

namespace platform::ui::detail {

namespace {

constexpr int margin = 12;
constexpr int text_width_limit = 420;
constexpr int button_min_width = 75;
constexpr int button_gap = 8;
// A box is never narrower than this: its title stays readable.
constexpr int min_area_width = 200;

// Open boxes, innermost last.
std::vector<MessageDialog*>& open_boxes() {
    // A function-local static, so the list exists before the first box registers. The pointers are
    // raw and stay valid only because each destructor removes its own box.
    static std::vector<MessageDialog*> boxes;
    return boxes;
}

struct IconColours {
    wxColour fill;
    wxColour edge;
    wxColour mark;
};

// Question, information and none all share the colours returned after the switch; only exclamation
// and error have their own.
IconColours colours_of(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::exclamation:
            return {wxColour(0xF4, 0xC4, 0x1E), wxColour(0xB0, 0x84, 0x0C),
                    wxColour(0x20, 0x20, 0x20)};
        case MessageIcon::error:
            return {wxColour(0xD9, 0x30, 0x25), wxColour(0x9E, 0x1C, 0x14), *wxWHITE};
        case MessageIcon::question:
        case MessageIcon::information:
        case MessageIcon::none:
            break;
    }
    return {wxColour(0x2B, 0x6C, 0xC4), wxColour(0x1A, 0x4A, 0x92), *wxWHITE};
}

// Draws the icon's shape and mark on a 32 x 32 context.
void draw_icon(wxGraphicsContext& gc, MessageIcon icon) {
    const IconColours c = colours_of(icon);
    // acos(-1) gives pi without relying on a non-standard constant.
    const double pi = std::acos(-1.0);
    gc.SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(c.edge, 1.0)));
    gc.SetBrush(wxBrush(c.fill));
    // The triangle and the circle (1.5 to 30.5) are inset so that the 1-pixel edge stays inside
    // the 32 x 32 square.
    if (icon == MessageIcon::exclamation) {
        wxGraphicsPath triangle = gc.CreatePath();
        triangle.MoveToPoint(16, 2.5);
        triangle.AddLineToPoint(30, 28.5);
        triangle.AddLineToPoint(2, 28.5);
        triangle.CloseSubpath();
        gc.DrawPath(triangle);
    } else {
        gc.DrawEllipse(1.5, 1.5, 29, 29);
    }

    // The mark is stroked with a wide round-capped pen and no fill. dot switches to a filled brush
    // and a transparent pen only while it draws, then restores this state for the strokes that
    // follow.
    const wxGraphicsPen stroke =
        gc.CreatePen(wxGraphicsPenInfo(c.mark, 3.6).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND));
    gc.SetPen(stroke);
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    auto dot = [&](double x, double y, double r) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(c.mark));
        gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
        gc.SetPen(stroke);
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
    };
    switch (icon) {
        case MessageIcon::information:
            dot(16, 9, 2.3);
            gc.StrokeLine(16, 14, 16, 24);
            break;
        case MessageIcon::question: {
            wxGraphicsPath mark = gc.CreatePath();
            // The arc of radius 5 around (16, 12) sweeps from angle pi to 7*pi/3, that is 4*pi/3.
            // Short lines then bring the stroke down to a stem ending at y 19.5, above the dot at
            // y 24.5.
            mark.AddArc(16, 12, 5, pi, 7 * pi / 3, true);
            mark.AddLineToPoint(16, 18.5);
            mark.AddLineToPoint(16, 19.5);
            gc.StrokePath(mark);
            dot(16, 24.5, 2.1);
            break;
        }
        case MessageIcon::exclamation:
            gc.StrokeLine(16, 11, 16, 19.5);
            dot(16, 24, 2.1);
            break;
        case MessageIcon::error:
            gc.StrokeLine(11, 11, 21, 21);
            gc.StrokeLine(21, 11, 11, 21);
            break;
        case MessageIcon::none:
            break;
    }
}

// Ids of our own: a stock id would let the toolkit put its own (translated)
// caption and icon on the button.
int button_id(MessageAnswer answer) {
    // Worked example: with the enumerators valued dismissed 0, ok 1, yes 2 and no 3, OK maps to
    // wxID_HIGHEST + 2. Each answer gets a distinct id above the stock range.
    return wxID_HIGHEST + 1 + static_cast<int>(answer);
}

// OK and dismissed both fall through to the OK caption. No box ever makes a dismissed button, so
// in practice only OK reaches this.
std::string button_caption(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::yes:
            return "是";
        case MessageAnswer::no:
            return "否";
        case MessageAnswer::ok:
        case MessageAnswer::dismissed:
            break;
    }
    return "确定";
}

}  // namespace

wxImage message_icon_image(MessageIcon icon) {
    if (icon == MessageIcon::none) {
        return wxImage();
    }
    wxImage image(message_icon_size, message_icon_size);
    image.InitAlpha();
    // Zeroing the alpha makes every pixel the drawing does not touch transparent.
    std::fill_n(image.GetAlpha(), message_icon_size * message_icon_size, 0);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        // When no graphics context can be made, the fully transparent image is returned unpainted.
        if (gc) {
            draw_icon(*gc, icon);
        }
    }  // the context writes the image when it ends
    return image;
}

MessageDialog::MessageDialog(wxWindow* parent, const std::string& text, const std::string& title,
                             MessageIcon icon, MessageButtons buttons)
    : wxDialog(parent, wxID_ANY, utf8_to_wx(title), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Keeps the GBK form of what the box shows, which is the same form a responder would receive.
    record_ = MessageRecord{utf8_to_gbk_lossy(text), utf8_to_gbk_lossy(title), icon, buttons};
    panel_ = new wxPanel(this, wxID_ANY);
    paint_own_ground(panel_);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    if (icon != MessageIcon::none) {
        icon_ = new wxStaticBitmap(panel_, wxID_ANY, wxBitmap(message_icon_image(icon)));
        body->Add(icon_, 0, wxALIGN_TOP | wxRIGHT, margin);
    }
    auto* label = new wxStaticText(panel_, wxID_ANY, wxString());
    label->SetLabelText(utf8_to_wx(text));  // "&" is no mnemonic here
    // Wrap comes after the text is set because it breaks the label it currently holds at 420
    // pixels.
    label->Wrap(text_width_limit);
    // A line or two sits beside the middle of the icon.
    body->Add(label, 0, icon_ ? wxALIGN_CENTER_VERTICAL : wxALIGN_TOP);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const std::vector<MessageAnswer> answers =
        buttons == MessageButtons::yes_no
            ? std::vector<MessageAnswer>{MessageAnswer::yes, MessageAnswer::no}
            : std::vector<MessageAnswer>{MessageAnswer::ok};
    for (const MessageAnswer answer : answers) {
        auto* button =
            new wxButton(panel_, button_id(answer), wxString::FromUTF8(button_caption(answer)));
        // Each button is at least 75 pixels wide and grows to its best width for a longer caption;
        // its height stays the best height.
        button->SetMinSize(wxSize(std::max(button_min_width, button->GetBestSize().GetWidth()),
                                  button->GetBestSize().GetHeight()));
        // A gap goes only between buttons, so a lone OK button gets no leading spacer.
        if (!buttons_.empty()) {
            row->AddSpacer(button_gap);
        }
        row->Add(button);
        buttons_.emplace_back(button, answer);
        // Each button ends the modal loop with its own private id, which run() maps back to its
        // answer.
        button->Bind(wxEVT_BUTTON,
                     [this, answer](wxCommandEvent&) { EndModal(button_id(answer)); });
    }
    // Enter presses the first button; Escape and the close box answer OK,
    // or No for a question.
    const MessageAnswer closing =
        buttons == MessageButtons::yes_no ? MessageAnswer::no : MessageAnswer::ok;
    // answers is never empty, so front() is always a button: Yes for yes_no, OK otherwise.
    SetAffirmativeId(button_id(answers.front()));
    SetEscapeId(button_id(closing));
    buttons_.front().first->SetFocus();
    buttons_.front().first->SetDefault();

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(body, 0, wxALL, margin);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    column->SetMinSize(wxSize(min_area_width, -1));
    panel_->SetSizer(column);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(panel_, 1, wxEXPAND);
    SetSizerAndFit(whole);
    apply_current_skin(this);
    apply_program_icon(this);
    // Announced as the native boxes are: an alert with its text and buttons.
    expose_alert(this, utf8_to_wx(title), utf8_to_wx(text));
    // Centring follows the final Layout so it uses the box's settled size.
    Layout();
    if (parent != nullptr) {
        CentreOnParent();
    } else {
        CentreOnScreen();
    }
    // Registered only once the box is fully built. It does not count for innermost() until
    // ShowModal starts its loop.
    open_boxes().push_back(this);
}

MessageDialog::~MessageDialog() {
    auto& boxes = open_boxes();
    // Erase-remove takes this box out wherever it sits, so boxes that close out of order are
    // handled.
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
}

MessageAnswer MessageDialog::run() {
    // code is the id a button passed to EndModal, or the escape id. A code matching no button
    // falls through to the same answer Escape gives.
    const int code = ShowModal();
    for (const auto& [button, answer] : buttons_) {
        if (code == button_id(answer)) {
            return answer;
        }
    }
    return record_.buttons == MessageButtons::yes_no ? MessageAnswer::no : MessageAnswer::ok;
}

bool MessageDialog::press(MessageAnswer answer) {
    for (const auto& [button, given] : buttons_) {
        if (given == answer) {
            // Sends the same event a pointer click would, so the bound handler calls EndModal with
            // that button's id.
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            return true;
        }
    }
    return false;
}

std::vector<std::string> MessageDialog::button_labels() const {
    std::vector<std::string> labels;
    for (const auto& [button, answer] : buttons_) {
        labels.push_back(button->GetLabel().utf8_string());
    }
    return labels;
}

Rect MessageDialog::icon_area() const {
    if (icon_ == nullptr) {
        return Rect{};
    }
    // The position comes from the bitmap control's rectangle within the panel; the size is fixed
    // at the icon size.
    const wxRect r = icon_->GetRect();
    return Rect{r.x, r.y, message_icon_size, message_icon_size};
}

MessageDialog* MessageDialog::innermost() {
    auto& boxes = open_boxes();
    // A box counts once its modal loop runs (pressing a button before that
    // would end a loop that has not begun).
    return boxes.empty() || !boxes.back()->IsModal() ? nullptr : boxes.back();
}

}  // namespace platform::ui::detail
