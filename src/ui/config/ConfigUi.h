#pragma once
// Small helpers of the configuration pages and dialogs: text conversion at the Qt boundary,
// control identifiers as object names, the wait cursor, and the message boxes, which go through
// the host message service (errors) and a replaceable answerer (Yes/No questions, so that tests
// answer offscreen).

#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class CException;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace korva::ui::config {

inline QString FromWide(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string ToWide(const QString& text) { return text.toStdU16String(); }

// Gives `widget` its control identifier as objectName and the resource text `labelId` as its
// accessible name.
void Name(QWidget* widget, int controlId, std::uint32_t labelId);
// OK (objectName "1") and Cancel ("2") buttons wired to the dialog's accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// Shows the resource text `id` as an error.
void ShowMessage(std::uint32_t id);
// Shows a database or framework failure with its own text.
void ReportError(const CException& e);
// Asks the resource text `id` with Yes and No, No the default; true for Yes.
bool Ask(std::uint32_t id);
// Replaces how questions are answered (null: a message box); returns the previous answerer.
using Answerer = std::function<bool(const std::u16string& question)>;
Answerer SetAnswerer(Answerer answerer);

// The wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace korva::ui::config
