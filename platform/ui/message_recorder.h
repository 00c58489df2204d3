#pragma once
// A message responder for tests: installed while it lives, it records every
// box and answers from a queue of planned answers; with none planned it
// answers Yes to a question and OK to the rest. Readable from any thread.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/message_box.h"

namespace platform::ui {

class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The answer to the next box that has not been answered yet.
    void plan_answer(MessageAnswer answer);

    std::vector<MessageRecord> records() const;
    std::size_t count() const;
    // The last record; an empty record when there is none.
    MessageRecord last() const;

  private:
    struct State {
        mutable std::mutex mutex;
        std::deque<MessageAnswer> planned;
        std::vector<MessageRecord> records;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
