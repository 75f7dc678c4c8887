#pragma once
// The message service of tests: records every message instead of showing it and answers
// questions from a script (then with each box's default answer), so a page or dialog that asks
// something can be driven without a modal box:
//
//     auto recorder = std::make_shared<korva::host::MessageRecorder>();
//     korva::host::ScopedMessageService installed(recorder);
//     recorder->Answer(korva::host::MessageAnswer::Yes);
//     page.Delete();
//     EXPECT_EQ(recorder->StringIds(), (std::vector<std::uint32_t>{27359}));

#include <deque>
#include <vector>

#include "host/app/MessageService.h"

namespace korva::host {

class MessageRecorder : public MessageService {
public:
    void ShowError(std::u16string_view text) override { Show(Message{std::u16string(text)}); }
    MessageAnswer Show(const Message& message) override {
        m_messages.push_back(message);
        if (m_answers.empty()) return message.defaultAnswer;
        const MessageAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    // The answer to the next question (queued in order).
    void Answer(MessageAnswer answer) { m_answers.push_back(answer); }
    const std::vector<Message>& Messages() const noexcept { return m_messages; }
    // The string identifiers of the recorded messages, in order (0 for texts made otherwise).
    std::vector<std::uint32_t> StringIds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& message : m_messages) ids.push_back(message.stringId);
        return ids;
    }
    void Clear() {
        m_messages.clear();
        m_answers.clear();
    }

private:
    std::vector<Message> m_messages;
    std::deque<MessageAnswer> m_answers;
};

}  // namespace korva::host
