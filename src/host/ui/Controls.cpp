/*
 * Converts texts and fonts between the library and Qt, names controls for lookup and
 * accessibility, and keeps an edit's user limit apart from its maxLength. SetLimitText stores the
 * limit in a property and widens maxLength to fit any longer text already there. A textEdited
 * handler, connected once per edit, narrows maxLength back once the text fits the limit.
 * SetEditText reads the stored limit through UserLimit, so a long text put in by code never raises
 * the limit the user is held to.
 */
#include "host/ui/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include "MOXResources.h"
#include "host/app/QelApp.h"

namespace korva::ui {
namespace {

// The user's limit of an edit whose text came from code and may be longer.
constexpr const char* kLimitProperty = "korvaTextLimit";

// Before SetLimitText has stored a limit, the edit's own maxLength serves as the limit.
int UserLimit(const QLineEdit* edit) {
    const QVariant limit = edit->property(kLimitProperty);
    return limit.isValid() ? limit.toInt() : edit->maxLength();
}

}  // namespace

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

QString LoadQString(std::uint32_t stringId) { return ToQString(korva::resources::LoadString(stringId)); }

QFont ToQFont(const CQelFont& font) {
    QFont result(ToQString(font.family));
    result.setPointSize(font.pointSize);
    return result;
}

void SetControlId(QWidget* control, int id, const QString& accessibleName) {
    control->setObjectName(QString::number(id));
    if (!accessibleName.isEmpty()) {
        QString name = accessibleName;
        // Example: "&Name:" loses every '&' and one trailing colon and becomes "Name".
        name.remove(QLatin1Char('&'));
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        control->setAccessibleName(name);
    }
}

void SetControlId(QWidget* control, int id, QLabel* label) {
    label->setBuddy(control);
    SetControlId(control, id, label->text());
}

void SetLimitText(QLineEdit* edit, int limit) {
    edit->setProperty(kLimitProperty, limit);
    // Example: limit 20 with a 21-character text gives maxLength 21, so the text is kept whole.
    edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
    // The property marks an edit already connected, so repeated calls never stack handlers.
    if (edit->property("korvaLimitWatched").isValid()) return;
    edit->setProperty("korvaLimitWatched", true);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] {
        const int userLimit = UserLimit(edit);
        // A text still over the limit keeps the wider maxLength; once edits bring it to the limit
        // or under, typing is bound again.
        if (edit->text().size() <= userLimit) edit->setMaxLength(userLimit);
    });
}

void SetEditText(QLineEdit* edit, const QString& text) {
    const int limit = UserLimit(edit);
    SetLimitText(edit, limit);
    // Widened before setText, because Qt cuts a text longer than maxLength.
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    edit->setText(text);
    if (text.size() <= limit) edit->setMaxLength(limit);
}

}  // namespace korva::ui
