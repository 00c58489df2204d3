#pragma once
// Pictures of picture buttons, drawn at run time with their captions.
// Window thread only (drawing needs the toolkit).

#include <string_view>

#include <wx/bitmap.h>

namespace platform::ui {

struct ButtonFaces {
    wxBitmap normal;    // grey face, dark lettering
    wxBitmap hot;       // dark blue-grey face, white lettering (pointer over it)
    wxBitmap pressed;   // orange face, white lettering
    wxBitmap disabled;  // grey face, blue lettering (the fourth state picture)
};

// The four state pictures of a button of the given size with a GBK caption
// centred on it. Sizes below 1 pixel are taken as 1.
ButtonFaces render_button_faces(int width, int height, std::string_view caption);

// The three 72 x 22 pictures of "确定" (normal, hot, pressed); `disabled`
// is left empty, as a button keeps its own fourth picture.
ButtonFaces render_confirm_faces();

// Face and lettering colours of each state, for tests and for controls that
// draw a plain face of the same look.
struct ButtonFaceStyle {
    wxColour face;
    wxColour lettering;
};
ButtonFaceStyle normal_face_style();
ButtonFaceStyle hot_face_style();
ButtonFaceStyle pressed_face_style();
ButtonFaceStyle disabled_face_style();

}  // namespace platform::ui
