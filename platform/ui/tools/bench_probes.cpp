/*
 * Gives the window benchmarks two toolkit-side probes. The first walks the window tree and binds a
 * paint handler on every child of a list control, so a callback can count row repaints. The
 * second, DirectPicture, holds a 24-bit bitmap and a font and paints gradients and a shadowed
 * caption straight through a memory DC. The benchmark's canvas repaint is measured against this.
 */
#include "platform/ui/tools/bench_probes.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/window.h>

namespace platform::ui::bench_probes {

namespace {

// Depth-first walk over every descendant. Any window whose direct parent is a list control gets a
// paint handler.
void watch_rows_below(wxWindow* top, const std::function<void()>& painted) {
    for (wxWindow* child : top->GetChildren())
        watch_rows_below(child, painted);
    // The rows are drawn by the list's own child window.
    if (dynamic_cast<wxListCtrl*>(top->GetParent()) != nullptr) {
        top->Bind(wxEVT_PAINT, [painted](wxPaintEvent& event) {
            // The handler calls Skip after the callback, so the list's own painting still runs.
            painted();
            event.Skip();
        });
    }
}

// Splits the packed CanvasColour into its red, green and blue channels for wxColour.
wxColour wx_colour(CanvasColour c) {
    return wxColour(red_of(c), green_of(c), blue_of(c));
}

}  // namespace

void watch_list_row_repaints(const Window& window, std::function<void()> painted) {
    if (wxWindow* top = window.wx_window())
        watch_rows_below(top, painted);
}

struct DirectPicture::State {
    wxBitmap picture;
    wxFont font;
};

DirectPicture::DirectPicture(int width, int height, std::string_view face, int points)
    : state_(std::make_unique<State>(State{
          wxBitmap(width, height, 24),
          wxFont(wxFontInfo(points).FaceName(wxString::FromUTF8(face.data(), face.size())))})) {}

DirectPicture::~DirectPicture() = default;

void DirectPicture::paint(std::span<const Gradient> gradients, std::string_view text) {
    // The memory DC selects the bitmap while it exists and releases it when paint returns.
    wxMemoryDC dc(state_->picture);
    for (const Gradient& g : gradients) {
        dc.GradientFillLinear(wxRect(g.x, g.y, g.width, g.height), wx_colour(g.top),
                              wx_colour(g.bottom), wxSOUTH);
    }
    dc.SetFont(state_->font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString shown = wxString::FromUTF8(text.data(), text.size());
    const wxSize size = dc.GetTextExtent(shown);
    const wxSize area = state_->picture.GetSize();
    // The centre is shifted one pixel up and left, so the white copy at +1 and the black copy
    // straddle the centre. For example, a 200 x 20 picture with text 50 x 14 gives x = 74 and y =
    // 2.
    const int x = area.GetWidth() / 2 - size.GetWidth() / 2 - 1;
    const int y = area.GetHeight() / 2 - size.GetHeight() / 2 - 1;
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(shown, x + 1, y + 1);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(shown, x, y);
}

}  // namespace platform::ui::bench_probes
