/*
 * Installs a responder on construction and removes it in the destructor. The responder appends
 * each record to shared state and answers from the planned queue, falling back to Yes for a
 * question and OK otherwise. The state sits behind a shared_ptr that the lambda holds by value, so
 * it outlives the recorder if a copied responder is still running. One mutex guards both the queue
 * and the records.
 */
#include "platform/ui/message_recorder.h"

namespace platform::ui {

MessageRecorder::MessageRecorder() : state_(std::make_shared<State>()) {
    set_message_responder([state = state_](const MessageRecord& record) {
        std::lock_guard lock(state->mutex);
        state->records.push_back(record);
        if (!state->planned.empty()) {
            const MessageAnswer answer = state->planned.front();
            state->planned.pop_front();
            return answer;
        }
        return record.buttons == MessageButtons::yes_no ? MessageAnswer::yes : MessageAnswer::ok;
    });
}

MessageRecorder::~MessageRecorder() {
    set_message_responder(nullptr);
}

void MessageRecorder::plan_answer(MessageAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->planned.push_back(answer);
}

std::vector<MessageRecord> MessageRecorder::records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

std::size_t MessageRecorder::count() const {
    std::lock_guard lock(state_->mutex);
    return state_->records.size();
}

MessageRecord MessageRecorder::last() const {
    std::lock_guard lock(state_->mutex);
    return state_->records.empty() ? MessageRecord{} : state_->records.back();
}

}  // namespace platform::ui
