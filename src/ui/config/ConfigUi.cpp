/*
 * Implements the configuration helpers: numeric object names with accessible labels from resource
 * texts, a standard OK/Cancel box, and messages. Errors go to the host's current message service.
 * Yes/No questions go to a process-wide answerer, or to a modal Qt question box while none is set,
 * so tests can install one with SetAnswerer and later restore the one it returns.
 */
#include "ui/config/ConfigUi.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "base/Exception.h"
#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "MOXResources.h"

namespace korva::ui::config {

namespace {

// A function-local static, so the answerer is constructed on first use. It starts empty, which
// means questions go to a message box.
Answerer& CurrentAnswerer() {
    static Answerer answerer;
    return answerer;
}

}  // namespace

void Name(QWidget* widget, int controlId, std::uint32_t labelId) {
    widget->setObjectName(QString::number(controlId));
    widget->setAccessibleName(FromWide(korva::resources::LoadString(labelId)));
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    ok = buttons->button(QDialogButtonBox::Ok);
    cancel = buttons->button(QDialogButtonBox::Cancel);
    // Fixed object names let the buttons be found the same way as other controls, whose object
    // names are their numeric identifiers (see Name).
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void ShowMessage(std::uint32_t id) { korva::host::MessageService::Current()->ShowError(korva::resources::LoadString(id)); }

void ReportError(const CException& e) {
    std::u16string text;
    // The exception's own message wins. Only when it gives none is what(), read as UTF-8, shown
    // instead.
    if (!e.GetErrorMessage(text)) text = korva::base::FromUtf8(e.what());
    korva::host::MessageService::Current()->ShowError(text);
}

bool Ask(std::uint32_t id) {
    const std::u16string question = korva::resources::LoadString(id);
    // An installed answerer replaces the box entirely. The box defaults to No, so pressing Enter
    // declines.
    if (CurrentAnswerer()) return CurrentAnswerer()(question);
    return QMessageBox::question(QApplication::activeWindow(), QString(), FromWide(question),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

Answerer SetAnswerer(Answerer answerer) {
    // The caller receives whatever was installed before, which may be empty, and can hand it back
    // later to restore it.
    Answerer previous = std::move(CurrentAnswerer());
    CurrentAnswerer() = std::move(answerer);
    return previous;
}

}  // namespace korva::ui::config
