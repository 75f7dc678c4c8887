/*
 * Shows each message of the host's message service as a modal Qt message box. The helpers in the
 * anonymous namespace translate both ways between the service's button sets, answers and icons and
 * Qt's standard buttons and icons. Show builds the box, runs it with exec and maps the clicked
 * button back to an answer, with a fallback answer for any button code it does not know.
 * InstallQtMessageService registers one shared instance as the current service.
 */
#include "host/ui/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>

#include "host/ui/Controls.h"

namespace korva::ui {
namespace {

using korva::host::MessageAnswer;
using korva::host::MessageButtons;
using korva::host::MessageIcon;

// The caption of every box, loaded through LoadQString.
enum StringId : std::uint32_t { kCaption = 60010 };

// A value outside the listed button sets falls back to a lone OK button.
QMessageBox::StandardButtons ToButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return QMessageBox::Ok;
        case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Chooses the box's default button from the message's default answer; an unlisted answer becomes
// Ok.
QMessageBox::StandardButton ToButton(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok: return QMessageBox::Ok;
        case MessageAnswer::Cancel: return QMessageBox::Cancel;
        case MessageAnswer::Retry: return QMessageBox::Retry;
        case MessageAnswer::Yes: return QMessageBox::Yes;
        case MessageAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// exec returns the value of the clicked standard button; any value not listed here maps to
// `escape`.
MessageAnswer FromButton(int button, MessageAnswer escape) {
    switch (button) {
        case QMessageBox::Ok: return MessageAnswer::Ok;
        case QMessageBox::Cancel: return MessageAnswer::Cancel;
        case QMessageBox::Retry: return MessageAnswer::Retry;
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        default: return escape;
    }
}

// Stop shows Qt's Critical icon, and so does any unlisted value.
QMessageBox::Icon ToIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Stop: return QMessageBox::Critical;
    }
    return QMessageBox::Critical;
}

}  // namespace

// The Message is built from the text alone, so its icon, buttons and default answer are the
// Message's defaults.
void QtMessageService::ShowError(std::u16string_view text) { Show(korva::host::Message{std::u16string(text)}); }

MessageAnswer QtMessageService::Show(const korva::host::Message& message) {
    // The box is parented to the active window, or is top-level when no window is active.
    QMessageBox box(ToIcon(message.icon), LoadQString(kCaption), ToQString(message.text), ToButtons(message.buttons),
                    QApplication::activeWindow());
    box.setDefaultButton(ToButton(message.defaultAnswer));
    // Closing the box without a button counts as its safe answer: No for a plain question.
    const MessageAnswer escape = message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    return FromButton(box.exec(), escape);
}

void InstallQtMessageService() { korva::host::MessageService::Install(std::make_shared<QtMessageService>()); }

}  // namespace korva::ui
