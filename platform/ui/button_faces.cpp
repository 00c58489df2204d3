/*
 * Draws the four state pictures of a picture button at run time. Each state's colours go to
 * render_face, which paints a flat face, a one-pixel frame in a darker shade of the face, and the
 * caption centred in a fixed 9-point font. render_button_faces converts the GBK caption once and
 * draws all four pictures. render_confirm_faces draws a fixed caption at 72 x 22 and drops the
 * fourth picture.
 */
#include "platform/ui/button_faces.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/font.h>

#include "platform/text.h"

namespace platform::ui {
namespace {

// CJK-capable face of the captions; fontconfig falls back to any font that
// holds the characters when it is missing.
constexpr const char* caption_face = "WenQuanYi Zen Hei";
constexpr int caption_points = 9;

// Each channel is scaled to six tenths and cut toward zero, so the normal face's 225 gives a frame
// channel of 135.
wxColour darker(const wxColour& c) {
    return {static_cast<unsigned char>(c.Red() * 6 / 10),
            static_cast<unsigned char>(c.Green() * 6 / 10),
            static_cast<unsigned char>(c.Blue() * 6 / 10)};
}

// A flat face inside a one-pixel frame of a darker shade, the caption
// centred on it.
wxBitmap render_face(int width, int height, const wxString& caption, const ButtonFaceStyle& style) {
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(style.face));
    dc.Clear();
    dc.SetPen(wxPen(darker(style.face)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, width, height);
    dc.SetFont(wxFont(wxFontInfo(caption_points).FaceName(caption_face)));
    dc.SetTextForeground(style.lettering);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxCoord text_width = 0;
    wxCoord text_height = 0;
    dc.GetTextExtent(caption, &text_width, &text_height);
    // A caption wider or taller than the face gets a negative offset and is clipped evenly on both
    // sides.
    dc.DrawText(caption, (width - text_width) / 2, (height - text_height) / 2);
    // Releases the bitmap from the memory DC before it is returned for use elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

ButtonFaceStyle normal_face_style() {
    return {wxColour(225, 225, 225), wxColour(32, 32, 32)};
}
ButtonFaceStyle hot_face_style() {
    return {wxColour(72, 86, 104), wxColour(255, 255, 255)};
}
ButtonFaceStyle pressed_face_style() {
    return {wxColour(240, 140, 40), wxColour(255, 255, 255)};
}
ButtonFaceStyle disabled_face_style() {
    return {wxColour(225, 225, 225), wxColour(30, 80, 200)};
}

ButtonFaces render_button_faces(int width, int height, std::string_view caption) {
    // A zero or negative size would give an unusable bitmap.
    width = std::max(1, width);
    height = std::max(1, height);
    const wxString text = wxString::FromUTF8(gbk_to_utf8(caption));
    return {render_face(width, height, text, normal_face_style()),
            render_face(width, height, text, hot_face_style()),
            render_face(width, height, text, pressed_face_style()),
            render_face(width, height, text, disabled_face_style())};
}

ButtonFaces render_confirm_faces() {
    using namespace platform::literals;
    ButtonFaces faces = render_button_faces(72, 22, "确定"_gbk);
    // A default-constructed wxBitmap is not IsOk, so the fourth picture reads as absent.
    faces.disabled = wxBitmap();
    return faces;
}

}  // namespace platform::ui
