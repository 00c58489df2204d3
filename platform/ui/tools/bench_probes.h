#pragma once
// The toolkit's side of the window benchmarks, which themselves stay free of
// the toolkit: a watch on how often lists repaint their rows, and the
// direct-drawing peer the progress bar's repaint is measured against.
// Window thread only.

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/ui/canvas_font.h"
#include "platform/ui/window.h"

namespace platform::ui::bench_probes {

// Calls `painted` as each repaint of the rows of a list view in `window`
// begins.
void watch_list_row_repaints(const Window& window, std::function<void()> painted);

// A vertical two-colour gradient over a rectangle.
struct Gradient {
    int x;
    int y;
    int width;
    int height;
    CanvasColour top;
    CanvasColour bottom;
};

// A memory picture drawn with the toolkit's own calls: no canvas layer, no
// retained copy.
class DirectPicture {
  public:
    // `face` (UTF-8) at `points` for the texts.
    DirectPicture(int width, int height, std::string_view face, int points);
    ~DirectPicture();
    DirectPicture(const DirectPicture&) = delete;
    DirectPicture& operator=(const DirectPicture&) = delete;

    // One repaint: the gradients in order, then `text` (UTF-8) centred, in
    // white one pixel right and down and in black over it.
    void paint(std::span<const Gradient> gradients, std::string_view text);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::ui::bench_probes
