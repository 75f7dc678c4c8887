#pragma once
// The modal dialogs in which an operator composes a message by hand: recipients (through the
// recipient selection), the text, and for e-mail a subject that shares one character budget with
// the body. The caller prepares the two data objects, runs exec(), and after OK reads the
// message, priority, time-out and data type from the create-message data and the chosen
// addresses from the select-recipients data. Nothing is written to the create-message data unless
// the dialog ends with OK; a view-only dialog (editable 0) writes nothing at all.
//
// OnInitDialog fills the controls from the data when DoModal starts. Controls carry their
// identifiers as objectName: To button 27344, chosen addresses 27348,
// message 27350, priority 27354 with spinner 27356, time-out minutes 27360 with spinner 27362,
// time-out check box 27364 and its label 27366, priority label 27399, counter 27358, OK 1,
// Cancel 2; the e-mail dialog adds the subject 27368. The priority and time-out controls are
// hidden, but their values go back on OK. Line breaks are stored as CR LF and count as two
// characters, as the stored message holds them.

#include "host/ui/QelDialog.h"

#include <cstdint>
#include <string>

#include "ui/compose/moxCreateMessageData.h"
#include "ui/compose/moxMessageComposition.h"
#include "ui/compose/moxSelectRecipientsData.h"

class QCheckBox;
class QKeyEvent;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class CmoxLimitedTextEdit;

class CmoxCreateMessageDialog : public CQelDialog {
public:
    // The dialog templates: the common (pager) layout and the e-mail layout with its subject.
    static constexpr std::uint32_t kTemplate = 27342;
    static constexpr std::uint32_t kEmailTemplate = 27343;
    // The help context of F1.
    static constexpr int kHelpContext = 672;

    CmoxCreateMessageDialog(CmoxCreateMessageData& data, CmoxSelectRecipientsData& recipients,
                            std::uint32_t templateId, int editable, QWidget* parent = nullptr);
    ~CmoxCreateMessageDialog() override;

protected:
    bool OnInitDialog() override;
    // OK: writes the message, priority and time-out and ends with OK; view only: Cancel.
    void OnOK() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool OnHelpInfo();
    virtual void UpdateNumCharLabel();
    // The message edit's text as it is stored (line breaks as CR LF).
    std::u16string MessageText() const;
    // Writes `message`, the priority and the time-out to the data and ends with OK.
    void WriteBackAndEnd(const std::u16string& message);
    void OnUpdateMessageEdit();

    CmoxCreateMessageData& m_data;
    CmoxSelectRecipientsData& m_recipients;
    int m_editable;
    QFormLayout* m_form = nullptr;
    CmoxLimitedTextEdit* m_message = nullptr;
    QLabel* m_counter = nullptr;

private:
    void FillToEdit();
    void OnToButton();
    void OnTimeoutCheck();
    void EnableTimeout(bool enable);

    QPushButton* m_to = nullptr;
    QLineEdit* m_chosen = nullptr;
    QLineEdit* m_priority = nullptr;
    QSpinBox* m_prioritySpin = nullptr;
    QLineEdit* m_timeout = nullptr;
    QSpinBox* m_timeoutSpin = nullptr;
    QCheckBox* m_timeoutCheck = nullptr;
    QLabel* m_timeoutLabel = nullptr;
    QLabel* m_priorityLabel = nullptr;
};

// One-part text messages (pagers): the common dialog; OK also sets the data type to 0.
class CmoxCreatePagerMessageDialog : public CmoxCreateMessageDialog {
public:
    CmoxCreatePagerMessageDialog(CmoxCreateMessageData& data, CmoxSelectRecipientsData& recipients,
                                 std::uint32_t templateId, int editable, QWidget* parent = nullptr);

protected:
    void OnOK() override;
};

// E-mail: a subject (27368) and a body that share the maximum size. The stored message reads
// subject, CR LF, body; a stored message is split at its first line feed.
class CmoxCreateEmailMessageDialog : public CmoxCreateMessageDialog {
public:
    CmoxCreateEmailMessageDialog(CmoxCreateMessageData& data, CmoxSelectRecipientsData& recipients,
                                 std::uint32_t templateId, int editable, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void UpdateNumCharLabel() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSetFocusSubjectEdit();
    void OnSetFocusMessageEdit();
    void ApplyLimits(CmoxMessageComposition::EmailLimits limits);

    QLineEdit* m_subject = nullptr;
    CmoxMessageComposition::EmailLimits m_limits{};
};
