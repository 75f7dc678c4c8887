#pragma once
// The conventions every page and dialog follows, in one place:
// - a control carries its numeric identifier as its objectName in decimal ("27372"; OK "1",
//   Cancel "2"), so tests and automation find it with FindControl;
// - it has an accessible name, the text of its label;
// - an edit's text limit is its maxLength. As on the original platform the limit binds what the
//   user types, not what code puts in (SetEditText): the 21-character password placeholder shows
//   in a 20-character edit and stays until the user edits it.
// Texts cross between the library (UTF-16 std::u16string) and Qt here.

#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
struct CQelFont;

namespace korva::ui {

QString ToQString(std::u16string_view text);
std::u16string FromQString(const QString& text);
// A string of the resource table.
QString LoadQString(std::uint32_t stringId);
QFont ToQFont(const CQelFont& font);

// Gives `control` its identifier and accessible name (the label text without its '&').
void SetControlId(QWidget* control, int id, const QString& accessibleName = {});
// Gives `control` its identifier, makes `label` its buddy, and names it after the label.
void SetControlId(QWidget* control, int id, QLabel* label);
// The control with identifier `id` below `root`, or null.
template <class T = QWidget>
T* FindControl(const QWidget* root, int id) {
    return root->findChild<T*>(QString::number(id));
}

// The limit of what the user may type into `edit`.
void SetLimitText(QLineEdit* edit, int limit);
// Puts a text into `edit` from code, also one longer than its limit (which binds again once the
// user edits the text, or code puts in a shorter one).
void SetEditText(QLineEdit* edit, const QString& text);

}  // namespace korva::ui
