#pragma once
// A multi-line edit with a character limit, as the platform's edit control has one: typing or
// pasting stops at the limit (a paste is cut), while text put in by the program may be longer.
// Lengths are those of the stored text, where a line break is CR LF and counts two. The limit is
// also the widget's "maxLength" property, as a line edit's is.

#include <QPlainTextEdit>

#include <string>

class CmoxLimitedTextEdit : public QPlainTextEdit {
public:
    explicit CmoxLimitedTextEdit(QWidget* parent = nullptr);

    int Limit() const { return m_limit; }
    // A limit below the present length keeps the text but allows nothing more.
    void SetLimit(int limit);

    // The text as it is stored: line breaks as CR LF.
    std::u16string Text() const;
    // Puts in a stored text (CR LF or LF line breaks), whatever the limit.
    void SetText(const std::u16string& text);
    // The length of Text().
    int Length() const;

private:
    void OnTextChanged();

    int m_limit = 32767;
    QString m_previous;
    bool m_adjusting = false;
};
