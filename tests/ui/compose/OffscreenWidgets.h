#pragma once
// Real widgets on Qt's offscreen platform: one application object for the test process, lookup
// of controls by their identifier, and a hand on the modal dialog that a click opens.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace korva::test {

inline void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "compose-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The control with identifier `id` (its objectName) of the given type; fails the test when absent.
template <typename Widget>
Widget* Control(QWidget* parent, int id) {
    auto* widget = parent->findChild<Widget*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << "no control " << id;
    return widget;
}

// Runs `act` on the modal dialog that the next event-loop turn shows (for a dialog opened with
// exec() by the code under test). The dialog must be ended by `act`.
inline void OnNextModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            ADD_FAILURE() << "no modal dialog was shown";
            return;
        }
        act(modal);
    });
}

}  // namespace korva::test
