/*
 * Keeps an edit's typed or pasted text within a limit counted in stored units, where a line break
 * counts two because Text() turns it into CR LF. Each textChanged is checked against m_previous,
 * the last text that was accepted. When the text grows past the limit, the newly inserted stretch
 * is cut back. Changes made by SetText, and by the cutting itself, set m_adjusting so that they
 * pass unchecked. The constructor and SetLimit copy the limit into the "maxLength" property.
 */
#include "ui/compose/moxLimitedTextEdit.h"

#include <QTextCursor>

#include <algorithm>

#include "host/ui/Controls.h"

namespace {

int Units(QChar c) { return c == u'\n' ? 2 : 1; }

// Each newline adds one to the character count: "ab\nc" has 4 characters and a stored length of 5.
int StoredLength(const QString& text) { return static_cast<int>(text.size() + text.count(u'\n')); }

}  // namespace

CmoxLimitedTextEdit::CmoxLimitedTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // The property gets the default member value until SetLimit changes it.
    setProperty("maxLength", m_limit);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
}

void CmoxLimitedTextEdit::SetLimit(int limit) {
    m_limit = std::max(0, limit);
    setProperty("maxLength", m_limit);
}

std::u16string CmoxLimitedTextEdit::Text() const {
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return korva::ui::FromQString(text);
}

void CmoxLimitedTextEdit::SetText(const std::u16string& text) {
    QString plain = korva::ui::ToQString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_adjusting = true;
    setPlainText(plain);
    m_adjusting = false;
    // Later edits are measured against the program's text, which may already be over the limit.
    m_previous = toPlainText();
}

int CmoxLimitedTextEdit::Length() const { return StoredLength(toPlainText()); }

// Cuts what was just typed or pasted to what the limit leaves. The inserted piece is what lies
// between the parts that the old and the new text have in common at their start and end.
void CmoxLimitedTextEdit::OnTextChanged() {
    if (m_adjusting) return;
    const QString text = toPlainText();
    const int length = StoredLength(text);
    // A change that stays within the limit, or does not lengthen the text, passes as it is, so
    // deleting from a text that is over the limit is always allowed.
    if (length <= m_limit || length <= StoredLength(m_previous)) {
        m_previous = text;
        return;
    }
    const qsizetype shorter = std::min(text.size(), m_previous.size());
    qsizetype prefix = 0;
    while (prefix < shorter && text[prefix] == m_previous[prefix]) ++prefix;
    qsizetype suffix = 0;
    // Bounding the suffix by shorter - prefix keeps the common start and the common end from
    // overlapping.
    while (suffix < shorter - prefix && text[text.size() - 1 - suffix] == m_previous[m_previous.size() - 1 - suffix])
        ++suffix;
    const qsizetype insertedEnd = text.size() - suffix;
    // The allowance is the limit less the stored length of everything outside the insertion. With
    // a limit of 10, "abcdefgh" and "xyz\n" pasted at the end, the length is 13, the insertion is
    // 5 and 2 is allowed, so "xy" is kept. A SetText text of 12 takes no typed character, since
    // the allowance is -2.
    int allowed = m_limit - (length - StoredLength(text.mid(prefix, insertedEnd - prefix)));
    qsizetype keep = prefix;
    while (keep < insertedEnd && Units(text[keep]) <= allowed) allowed -= Units(text[keep++]);
    if (keep > prefix && keep < insertedEnd && text[keep - 1].isHighSurrogate()) --keep;  // never half a pair

    // Set so that the removal's own textChanged returns at once instead of being checked again.
    m_adjusting = true;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(keep));
    cursor.setPosition(static_cast<int>(insertedEnd), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Puts the caret at the end of the kept part of the insertion.
    setTextCursor(cursor);
    m_adjusting = false;
    m_previous = toPlainText();
}
