#pragma once
// Real widgets offscreen for the tests of the configuration pages and dialogs: one QApplication
// per test process on the offscreen platform, and recorders for the message boxes.

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app/MessageService.h"
#include "ui/config/ConfigUi.h"

namespace korva::test {

inline QApplication& Application() {
    static int argc = 1;
    static char name[] = "mox-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Records the errors shown and answers the questions asked with `answer`, for its lifetime.
class MessageRecorder : public korva::host::MessageService {
public:
    static std::shared_ptr<MessageRecorder> Install(bool answer = true) {
        auto recorder = std::make_shared<MessageRecorder>();
        recorder->m_previous = korva::host::MessageService::Install(recorder);
        recorder->m_answer = answer;
        korva::ui::config::SetAnswerer([r = recorder.get()](const std::u16string& question) {
            r->asked.push_back(question);
            return r->m_answer;
        });
        return recorder;
    }
    ~MessageRecorder() override = default;
    void Uninstall() {
        korva::ui::config::SetAnswerer(nullptr);
        korva::host::MessageService::Install(m_previous);
    }
    void ShowError(std::u16string_view text) override { shown.emplace_back(text); }
    void SetAnswer(bool answer) { m_answer = answer; }

    std::vector<std::u16string> shown;
    std::vector<std::u16string> asked;

private:
    std::shared_ptr<korva::host::MessageService> m_previous;
    bool m_answer = true;
};

// The child of `parent` with control identifier `id`.
template <class Widget>
Widget* Control(QWidget* parent, int id) {
    return parent->findChild<Widget*>(QString::number(id));
}

}  // namespace korva::test
