/*
 * Adapts the toolkit's canvas control to the CrystalBarCanvas interface so a CrystalProgressBar
 * can draw on a window. ToolkitBarCanvas passes each sizing, font, colour, gradient and text call
 * to the control through a weak reference. Once the window destroys the control, every call does
 * nothing and returns zero or a default value. crystal_bar_attach_to_canvas looks a canvas up by
 * name, wraps it and hands it to the bar.
 */
#include "updater/crystal_progress_bar_window.h"

#include <algorithm>

#include <wx/weakref.h>

#include "platform/ui/canvas.h"

namespace updater {

using platform::ui::CanvasBorder;
using platform::ui::CanvasControl;

namespace {

// Owns nothing. Each method checks the reference first, so the bar may keep this handle after its
// window has gone.
class ToolkitBarCanvas final : public CrystalBarCanvas {
  public:
    explicit ToolkitBarCanvas(CanvasControl* canvas) : canvas_(canvas) {}

    int outer_width() const override { return canvas_ ? canvas_->outer_width() : 0; }
    int outer_height() const override { return canvas_ ? canvas_->outer_height() : 0; }
    int drawing_width() const override { return canvas_ ? canvas_->drawing_width() : 0; }
    int drawing_height() const override { return canvas_ ? canvas_->drawing_height() : 0; }

    void set_retained_drawing(bool on) override {
        if (canvas_) {
            canvas_->set_retained_drawing(on);
        }
    }
    void set_border_none() override {
        if (canvas_) {
            canvas_->set_border(CanvasBorder::none);
        }
    }
    void set_back_colour(CanvasColour colour) override {
        if (canvas_) {
            canvas_->set_back_colour(colour);
        }
    }
    CanvasFont font() const override { return canvas_ ? canvas_->canvas_font() : CanvasFont{}; }
    void set_font(const CanvasFont& font) override {
        if (canvas_) {
            canvas_->set_canvas_font(font);
        }
    }

    // When the control is gone, the copy is null and the handle returned wraps null. It then
    // ignores every call, instead of being nullptr as crystal_bar_canvas would give.
    std::shared_ptr<CrystalBarCanvas> create_child_copy() override {
        CanvasControl* copy = canvas_ ? canvas_->create_copy(canvas_.get()) : nullptr;
        return std::make_shared<ToolkitBarCanvas>(copy);
    }
    void set_bounds(int left, int top, int width, int height) override {
        if (canvas_) {
            // -1 would mean "keep" or "the best size" to the toolkit.
            canvas_->SetSize(left, top, std::max(0, width), std::max(0, height),
                             wxSIZE_ALLOW_MINUS_ONE);
        }
    }
    void show() override {
        if (canvas_) {
            canvas_->Show();
        }
    }
    void set_round_region(int right, int bottom, int ellipse_width, int ellipse_height) override {
        if (canvas_) {
            canvas_->set_round_region(right, bottom, ellipse_width, ellipse_height);
        }
    }

    void fill_gradient(GradientMode mode, CanvasColour start, CanvasColour end, int left, int top,
                       int right, int bottom) override {
        if (canvas_) {
            canvas_->fill_gradient(mode, start, end, left, top, right, bottom);
        }
    }
    TextExtent measure_text(std::string_view text) const override {
        return canvas_ ? canvas_->measure_text(text) : TextExtent{};
    }
    void set_text_colour(CanvasColour colour) override {
        if (canvas_) {
            canvas_->set_text_colour(colour);
        }
    }
    void set_write_position(int x, int y) override {
        if (canvas_) {
            canvas_->set_write_position(x, y);
        }
    }
    void write_text(std::string_view text) override {
        if (canvas_) {
            canvas_->write_text(text);
        }
    }

  private:
    // wxWeakRef resets to null when the control it tracks is destroyed, which is what the checks
    // in every method rely on.
    wxWeakRef<CanvasControl> canvas_;
};

}  // namespace

// A missing control gives nullptr rather than an empty handle, so callers can tell that no canvas
// was found.
std::shared_ptr<CrystalBarCanvas> crystal_bar_canvas(CanvasControl* canvas) {
    if (canvas == nullptr) {
        return nullptr;
    }
    return std::make_shared<ToolkitBarCanvas>(canvas);
}

// The handle is built before the bar is touched, so for an unknown name the bar keeps the canvas
// it had.
bool crystal_bar_attach_to_canvas(CrystalProgressBar& bar, const platform::ui::Window& window,
                                  std::string_view canvas_name) {
    auto canvas = crystal_bar_canvas(window.canvas(canvas_name));
    if (!canvas) {
        return false;
    }
    bar.crystal_bar_attach(std::move(canvas));
    return true;
}

}  // namespace updater
