#include "platform/ui/application.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <glib-object.h>
#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/log.h"
#include "platform/ui/event_dispatch.h"
#include "platform/ui/ui_text.h"

namespace platform::ui {

namespace {

std::mutex g_caption_mutex;
std::string g_caption = "Pictrawl";

std::function<void(const std::string&)> g_problem_handler;

void report_toolkit_problem(const wxString& file, int line, const wxString& function,
                            const wxString& condition, const wxString& message) {
    const wxString text =
        wxString::Format("%s:%d %s: %s %s", file, line, function, condition, message);
    const std::string utf8 = text.utf8_string();
    if (g_problem_handler) {
        g_problem_handler(utf8);
    } else {
        platform::log_line("toolkit: %s", utf8.c_str());
    }
}

// The layouts place their controls for text of 9 points. The desktop's font
// family stays; its size becomes 9 points for the whole program, before the
// first window asks the toolkit for its default font.
void use_layout_font_size() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) {
        return;
    }
    gchar* current = nullptr;
    g_object_get(settings, "gtk-font-name", &current, nullptr);
    std::string font = current ? current : "Sans 10";
    g_free(current);
    const std::size_t blank = font.find_last_of(' ');
    if (blank != std::string::npos && blank + 1 < font.size() &&
        std::isdigit(static_cast<unsigned char>(font[blank + 1]))) {
        font.resize(blank);
    }
    font += " 9";
    g_object_set(settings, "gtk-font-name", font.c_str(), nullptr);
}

// Until the toolkit has started, its own messages (that it cannot reach a
// display, say) go to standard error: its usual way, a box of its own, would
// need the display it lacks and stops the process instead. Once it runs, it
// makes its usual target again when it next has something to say.
void log_toolkit_start_to_stderr() {
    delete wxLog::SetActiveTarget(new wxLogStderr);
}
void end_toolkit_start_log() {
    delete wxLog::SetActiveTarget(nullptr);
}

// argv for the toolkit: the programs take no arguments.
char g_program_name[] = "pictrawl";
char* g_argv[] = {g_program_name, nullptr};

class LayerApp : public wxApp {
  public:
    explicit LayerApp(std::function<bool()> on_start) : on_start_(std::move(on_start)) {}

    bool OnInit() override {
        end_toolkit_start_log();
        wxSetAssertHandler(report_toolkit_problem);
        use_layout_font_size();
        detail::begin_layer();
        return on_start_ ? on_start_() : true;
    }

    int OnRun() override {
        const int rc = wxApp::OnRun();
        return exit_code_set_ ? exit_code_ : rc;
    }

    int OnExit() override {
        detail::end_layer();
        return wxApp::OnExit();
    }

    void quit(int exit_code) {
        exit_code_ = exit_code;
        exit_code_set_ = true;
        ExitMainLoop();
    }

  private:
    std::function<bool()> on_start_;
    int exit_code_ = 0;
    bool exit_code_set_ = false;
};

bool g_test_started = false;
wxEventLoopBase* g_test_loop = nullptr;

}  // namespace

int run_application(std::function<bool()> on_start) {
    log_toolkit_start_to_stderr();
    wxApp::SetInstance(new LayerApp(std::move(on_start)));
    int argc = 1;
    const int rc = wxEntry(argc, g_argv);
    detail::end_layer();
    return rc;
}

void quit_application(int exit_code) {
    if (auto* app = dynamic_cast<LayerApp*>(wxTheApp)) {
        app->quit(exit_code);
    }
}

bool application_running() {
    return detail::layer_state() == detail::LayerState::running;
}

void set_program_caption(std::string_view caption) {
    std::lock_guard lock(g_caption_mutex);
    g_caption = std::string(caption);
}

std::string program_caption() {
    std::lock_guard lock(g_caption_mutex);
    return g_caption;
}

void set_toolkit_problem_handler(std::function<void(const std::string&)> handler) {
    g_problem_handler = std::move(handler);
}

bool start_application_for_testing() {
    if (g_test_started) {
        return true;
    }
    log_toolkit_start_to_stderr();
    wxApp::SetInstance(new LayerApp({}));
    int argc = 1;
    if (!wxEntryStart(argc, g_argv)) {
        return false;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    // Windows of one test must not end the run when they close.
    wxTheApp->SetExitOnFrameDelete(false);
    // Toolkit code that looks for an active loop finds this one; it never
    // runs: the layer dispatches the main context itself.
    g_test_loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_test_loop);
    g_test_started = true;
    return true;
}

void stop_application_for_testing() {
    if (!g_test_started) {
        return;
    }
    detail::dispatch_pending();
    wxTheApp->OnExit();
    wxEventLoopBase::SetActive(nullptr);
    delete g_test_loop;
    g_test_loop = nullptr;
    wxEntryCleanup();
    g_test_started = false;
}

}  // namespace platform::ui
