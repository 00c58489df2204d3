#pragma once
// A TaskView that records every call in order, as readable UTF-8 lines:
//   row|<col0>|<col1>|<col2>
//   status|<part>|<text>
//   button|<name>|on / off
//   message|<text>
// Hooks let a test act when a message is shown (e.g. hold the worker there
// until the test lets it go).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "downloader/task_view.h"
#include "platform/text.h"

namespace test_support {

inline const char* button_name(downloader::ToolbarButton button) {
    using downloader::ToolbarButton;
    switch (button) {
        case ToolbarButton::new_task:
            return "新建任务";
        case ToolbarButton::start_analysis:
            return "开始分析";
        case ToolbarButton::start_download:
            return "开始下载";
        case ToolbarButton::stop_task:
            return "停止任务";
        case ToolbarButton::offline_download:
            return "离线下载";
        case ToolbarButton::open_folder:
            return "打开目录";
        case ToolbarButton::help:
            return "使用帮助";
    }
    return "?";
}

class RecordingTaskView : public downloader::TaskView {
  public:
    void append_row(std::string column0, std::string column1, std::string column2) override {
        record("row|" + platform::gbk_to_utf8(column0) + "|" + platform::gbk_to_utf8(column1) +
               "|" + platform::gbk_to_utf8(column2));
    }
    void set_status_text(int part, std::string text) override {
        record("status|" + std::to_string(part) + "|" + platform::gbk_to_utf8(text));
    }
    void set_button_enabled(downloader::ToolbarButton button, bool enabled) override {
        record(std::string("button|") + button_name(button) + (enabled ? "|on" : "|off"));
    }
    void show_message(std::string text) override {
        record("message|" + platform::gbk_to_utf8(text));
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = on_message_;
        }
        if (hook)
            hook();
    }

    // Runs on the worker's thread inside show_message, before it returns.
    void set_on_message(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        on_message_ = std::move(hook);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls that begin with `prefix` (e.g. "row|", "message|").
    std::vector<std::string> calls_starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (auto& call : calls()) {
            if (call.starts_with(prefix))
                out.push_back(call);
        }
        return out;
    }
    std::size_t message_count() const { return calls_starting("message|").size(); }

  private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::function<void()> on_message_;
};

}  // namespace test_support
