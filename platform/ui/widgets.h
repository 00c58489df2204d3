#pragma once
// The layer's own toolkit controls (private). Window thread only.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/ui/layout.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkToolbar GtkToolbar;
typedef struct _GtkCssProvider GtkCssProvider;

namespace platform::ui::detail {

// The colour a drawn control shows behind its content: its own back colour
// when one was set on it, else that of the nearest parent that has one set,
// else the ground of the window's client area.
wxColour ground_colour(const wxWindow* window);

// Makes a client area paint the ground colour it reports (a skin may set
// another), which the layer's drawn controls paint behind their content.
void paint_own_ground(wxWindow* area);

// What `area` (a part of the top-level window `top`) shows now: the toolkit
// draws it with every control inside into a picture, as on the screen but
// without what may cover it there. Empty when `top` is not shown.
Picture capture_area(wxTopLevelWindow* top, wxWindow* area);

// Gives a top-level window the programs' icon (program_icon.h).
void apply_program_icon(wxTopLevelWindow* window);

// A picture of `size` drawn by `draw` (what a drawn control shows); empty for
// an empty size.
wxImage draw_into_image(wxSize size, const std::function<void(wxDC&)>& draw);

// Text drawn by the layer: colours, one line or wrapped, left or centred.
class LabelWidget : public wxWindow {
  public:
    LabelWidget(wxWindow* parent, const ControlLayout& layout);

    void set_text(std::string gbk);
    const std::string& text() const { return text_; }
    void set_centred(bool centred);
    bool centred() const { return centred_; }
    void set_wrap(bool wrap);
    bool wraps() const { return wrap_; }
    void set_tab_stop(bool tab_stop) { tab_stop_ = tab_stop; }
    // The lines shown at the current size and font.
    std::vector<wxString> shown_lines() const;
    // What the label shows, at its size.
    wxImage render() const;

    bool AcceptsFocus() const override { return tab_stop_; }
    bool AcceptsFocusFromKeyboard() const override { return tab_stop_; }

  private:
    void on_paint(wxPaintEvent& event);
    void draw(wxDC& dc) const;

    std::string text_;
    wxString shown_;
    bool wrap_ = false;
    bool centred_ = false;
    bool tab_stop_ = false;
};

// Lines of `text` (paragraphs split at "\n") fitted into `width` pixels when
// `wrap`: breaks after blanks and around Chinese characters, and inside a
// word only when the word alone is too wide.
std::vector<wxString> wrap_lines(wxDC& dc, const wxString& text, int width, bool wrap);

class PictureButtonWidget : public wxWindow {
  public:
    PictureButtonWidget(wxWindow* parent, const ControlLayout& layout);

    void set_picture(ButtonState state, const Picture& picture);
    const Picture& picture(ButtonState state) const;
    ButtonState shown_state() const;
    wxImage render() const;

    // Input (also what the mouse handlers call).
    void pointer_inside(bool inside);
    void button_down();
    void button_up();
    // What a finished click does: the button's click event, when enabled.
    void click();

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return tab_stop_; }
    bool AcceptsFocusFromKeyboard() const override { return tab_stop_; }

  private:
    void on_paint(wxPaintEvent& event);
    void on_motion(wxMouseEvent& event);
    void draw(wxDC& dc) const;
    const Picture& shown_picture() const;

    Picture pictures_[4];
    bool inside_ = false;
    bool held_ = false;
    bool tab_stop_ = false;
};

// Picture boxes and group boxes: containers that draw their own face.
class PictureBoxWidget : public wxPanel {
  public:
    PictureBoxWidget(wxWindow* parent, const ControlLayout& layout);
    void set_picture(const Picture& picture);
    const Picture& picture() const { return picture_; }
    bool AcceptsFocus() const override { return tab_stop_ && wxPanel::AcceptsFocus(); }

  private:
    void on_paint(wxPaintEvent& event);
    Picture picture_;
    wxBitmap bitmap_;
    bool tab_stop_ = false;
};

class GroupBoxWidget : public wxPanel {
  public:
    GroupBoxWidget(wxWindow* parent, const ControlLayout& layout);
    void set_caption(const wxString& caption);
    bool is_rule() const;
    bool AcceptsFocus() const override { return tab_stop_ && wxPanel::AcceptsFocus(); }

  private:
    void on_paint(wxPaintEvent& event);
    wxString caption_;
    bool tab_stop_ = false;
};

// An edit box that refuses characters GBK cannot hold.
class EditWidget : public wxTextCtrl {
  public:
    EditWidget(wxWindow* parent, const ControlLayout& layout);
    void set_text_gbk(std::string_view gbk);
    bool multiline() const { return multiline_; }

  private:
    void on_text(wxCommandEvent& event);
    wxString accepted_;
    bool multiline_ = false;
};

// A virtual report list: the rows live here, the control asks for the
// cells it draws. Rows are never moved once in (a deque), so appending
// many costs the same for each.
class ReportListWidget : public wxListCtrl {
  public:
    ReportListWidget(wxWindow* parent, const ControlLayout& layout);

    int insert_row(int position, std::string_view first_cell);
    // Whole rows at the end (cells past the columns dropped, missing ones
    // empty), in one step; the index of the first.
    int append_rows(std::vector<std::vector<std::string>> rows);
    void set_cell(int row, int column, std::string_view text);
    std::string cell(int row, int column) const;
    int row_count() const { return static_cast<int>(rows_.size()); }
    void delete_all();
    int columns() const { return static_cast<int>(titles_.size()); }
    const std::string& title(int column) const { return titles_[static_cast<std::size_t>(column)]; }

  protected:
    wxString OnGetItemText(long item, long column) const override;

  private:
    int columns_shown() const { return static_cast<int>(stride_); }
    void paint_rows(wxPaintEvent& event);

    std::vector<std::string> titles_;
    std::size_t stride_ = 1;  // cells a row: the columns, at least one
    std::deque<std::vector<std::string>> rows_;
    wxWindow* rows_area_ = nullptr;  // the toolkit's window of the rows
};

// The toolkit's status bar, its parts exposed with their texts.
class StatusBarWidget : public wxStatusBar {
  public:
    StatusBarWidget(wxWindow* parent, const ControlLayout& layout);
    void SetFieldsCount(int number = 1, const int* widths = nullptr) override;

  protected:
    void DoUpdateStatusText(int number) override;
};

class ToolBarWidget : public wxToolBar {
  public:
    ToolBarWidget(wxWindow* parent, const ControlLayout& layout);
    ~ToolBarWidget() override;

    // GTK draws the bar from its theme: the colours go into rules of the
    // bar's own.
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    // The lowest `covered` pixels of the bar lie under another control: the
    // buttons keep above them, so that their frames show whole.
    void fit_buttons_above(int covered);
    // The GTK button of a tool; null for an unknown id.
    GtkWidget* button_widget(int tool_id) const;

    int button_count() const { return static_cast<int>(captions_.size()); }
    const std::string& caption(int index) const {
        return captions_[static_cast<std::size_t>(index)];
    }
    // -1 for an unknown caption.
    int tool_id(std::string_view caption) const;
    // The caption of a tool id; nullptr for an unknown one.
    const std::string* caption_of(int tool_id) const;
    const Picture& picture_of(std::string_view caption) const;

  private:
    GtkToolbar* gtk_bar() const;
    void make_compact();
    void update_own_style();

    std::vector<std::string> captions_;
    std::vector<int> ids_;
    std::vector<Picture> pictures_;
    std::string css_name_;
    GtkCssProvider* own_css_ = nullptr;
    int covered_bottom_ = 0;
};

}  // namespace platform::ui::detail
