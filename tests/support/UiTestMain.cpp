// main() of the widget tests: one QApplication (CTest runs them on the offscreen platform) for
// every GoogleTest case, and no message box or modal dialog that could wait for a person.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    // Offscreen also when run by hand (or listed by CTest), unless a platform was asked for.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
