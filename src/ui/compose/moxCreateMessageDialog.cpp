/*
 * Builds and runs the compose dialogs. The base class creates the To button, the chosen-address
 * field, a limited message edit, a counter and the hidden priority and time-out controls in a form
 * layout. OnInitDialog fills them from the create-message data, and WriteBackAndEnd writes them
 * back only when an editable dialog ends with OK. Recipients change through a nested selection
 * dialog, which then refreshes the chosen field and the OK button. The pager subclass only fixes
 * the data type on OK. The e-mail subclass inserts a subject row, splits the stored text into
 * subject and body, and re-divides the shared character budget whenever either field gains focus.
 */
#include "ui/compose/moxCreateMessageDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "base/Exception.h"
#include "base/Format.h"
#include "host/app/MessageService.h"
#include "host/ui/BaseApp.h"
#include "host/ui/Controls.h"
#include "ui/compose/moxLimitedTextEdit.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

using Rules = CmoxMessageComposition;
using korva::ui::LoadQString;
using korva::ui::SetControlId;
using korva::ui::ToQString;

enum ControlId : int {
    kToButton = 27344,
    kChosenEdit = 27348,
    kMessageEdit = 27350,
    kPriorityEdit = 27354,
    kPrioritySpin = 27356,
    kCounter = 27358,
    kTimeoutEdit = 27360,
    kTimeoutSpin = 27362,
    kTimeoutCheck = 27364,
    kTimeoutLabel = 27366,
    kSubjectEdit = 27368,
    kPriorityLabel = 27399,
};

// Texts of the dialog templates.
enum StringId : std::uint32_t {
    kToCaption = 46001,
    kSubjectLabel = 46002,
    kMessageLabel = 46003,
    kPriorityCaption = 46004,
    kTimeoutCaption = 46005,
    kMinutesCaption = 46006,
};

// Formats through "%d", so 42 becomes "42" and -1 becomes "-1".
QString Decimal(int value) { return ToQString(korva::base::Format(u"%d", value)); }

}  // namespace

CmoxCreateMessageDialog::CmoxCreateMessageDialog(CmoxCreateMessageData& data, CmoxSelectRecipientsData& recipients,
                                                 std::uint32_t templateId, int editable, QWidget* parent)
    : CQelDialog(templateId, parent), m_data(data), m_recipients(recipients), m_editable(editable) {
    m_to = new QPushButton(LoadQString(kToCaption), this);
    SetControlId(m_to, kToButton);
    m_chosen = new QLineEdit(this);
    SetControlId(m_chosen, kChosenEdit, m_to->text());
    m_chosen->setReadOnly(true);
    auto* messageLabel = new QLabel(LoadQString(kMessageLabel), this);
    m_message = new CmoxLimitedTextEdit(this);
    SetControlId(m_message, kMessageEdit, messageLabel);
    m_counter = new QLabel(this);
    SetControlId(m_counter, kCounter);
    m_priorityLabel = new QLabel(LoadQString(kPriorityCaption), this);
    SetControlId(m_priorityLabel, kPriorityLabel);
    m_priority = new QLineEdit(this);
    SetControlId(m_priority, kPriorityEdit, m_priorityLabel);
    m_prioritySpin = new QSpinBox(this);
    SetControlId(m_prioritySpin, kPrioritySpin, m_priorityLabel->text());
    m_timeoutCheck = new QCheckBox(LoadQString(kTimeoutCaption), this);
    SetControlId(m_timeoutCheck, kTimeoutCheck, m_timeoutCheck->text());
    m_timeout = new QLineEdit(this);
    SetControlId(m_timeout, kTimeoutEdit, m_timeoutCheck->text());
    m_timeoutSpin = new QSpinBox(this);
    SetControlId(m_timeoutSpin, kTimeoutSpin, m_timeoutCheck->text());
    m_timeoutLabel = new QLabel(LoadQString(kMinutesCaption), this);
    SetControlId(m_timeoutLabel, kTimeoutLabel);

    // Kept in m_form so the e-mail subclass can insert its subject row later.
    m_form = new QFormLayout(this);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(m_to);
    // Stretch 1 gives the chosen-address field the spare width of the row.
    toRow->addWidget(m_chosen, 1);
    m_form->addRow(toRow);
    m_form->addRow(messageLabel, m_message);
    // The empty label puts the counter in the field column, under the message edit.
    m_form->addRow(QString(), m_counter);
    auto* valuesRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_priorityLabel, m_priority, m_prioritySpin, m_timeoutCheck,
                                                      m_timeout, m_timeoutSpin, m_timeoutLabel})
        valuesRow->addWidget(w);
    m_form->addRow(valuesRow);
    m_form->addRow(ButtonBox());

    connect(m_to, &QPushButton::clicked, this, [this] { OnToButton(); });
    connect(m_timeoutCheck, &QCheckBox::toggled, this, [this] { OnTimeoutCheck(); });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { OnUpdateMessageEdit(); });
    // The spinners step the numbers in their edits, as buddies do.
    connect(m_prioritySpin, &QSpinBox::valueChanged, this, [this](int value) { m_priority->setText(Decimal(value)); });
    connect(m_timeoutSpin, &QSpinBox::valueChanged, this, [this](int value) { m_timeout->setText(Decimal(value)); });
}

CmoxCreateMessageDialog::~CmoxCreateMessageDialog() = default;

bool CmoxCreateMessageDialog::OnInitDialog() {
    setWindowTitle(ToQString(m_data.GetTitle()));
    OkButton()->setText(ToQString(m_data.GetOKCaption()));
    CancelButton()->setText(ToQString(m_data.GetCancelCaption()));
    FillToEdit();
    m_message->SetLimit(Rules::MessageLimit(m_data.GetMaxSize()));
    m_message->SetText(m_data.GetMessage());
    // With the counter hidden, text changes still update its text.
    if (m_data.GetShowNumCharacters()) {
        m_counter->show();
        UpdateNumCharLabel();
    } else {
        m_counter->hide();
    }

    // The range is set before the value, so the spinner keeps 0 to 255 and clamps anything outside
    // it.
    m_prioritySpin->setRange(0, 255);
    {
        // Blocked so valueChanged does not overwrite the edit. The edit then gets the unclamped
        // value: a priority of -1 shows "-1" in the edit and 0 in the spinner, and OK reads the
        // edit.
        const QSignalBlocker quiet(m_prioritySpin);
        m_prioritySpin->setValue(m_data.GetPriority());
    }
    m_priority->setText(Decimal(m_data.GetPriority()));

    m_timeoutSpin->setRange(1, 60);
    const int minutes = Rules::TimeoutMinutes(m_data.GetTimeout());
    {
        // Both are blocked, so neither handler runs mid-setup; EnableTimeout below applies the
        // check state instead.
        const QSignalBlocker quietSpin(m_timeoutSpin);
        const QSignalBlocker quietCheck(m_timeoutCheck);
        m_timeoutSpin->setValue(minutes);
        m_timeoutCheck->setChecked(minutes >= 1);
    }
    // With no time-out (minutes below 1), the box is unchecked and the edit still shows 1, as the
    // spinner does after clamping.
    m_timeout->setText(minutes >= 1 ? Decimal(minutes) : QStringLiteral("1"));
    EnableTimeout(minutes >= 1);

    // OK is enabled only if some address is already chosen.
    OkButton()->setEnabled(!m_chosen->text().isEmpty());

    // Not shown, but their values still go back on OK.
    for (QWidget* w : std::initializer_list<QWidget*>{m_priority, m_timeout, m_prioritySpin, m_timeoutSpin,
                                                      m_timeoutCheck, m_timeoutLabel, m_priorityLabel})
        w->hide();

    // A view-only dialog also turns OK into Cancel in OnOK, so nothing is written.
    if (!m_editable) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_to, m_priority, m_timeout, m_prioritySpin, m_timeoutSpin,
                                                          m_timeoutCheck, m_timeoutLabel, m_priorityLabel})
            w->setEnabled(false);
        m_message->setReadOnly(true);
        m_counter->setEnabled(false);
    }
    return true;
}

void CmoxCreateMessageDialog::FillToEdit() { m_chosen->setText(ToQString(m_recipients.GetDisplayableAddressDescriptions())); }

void CmoxCreateMessageDialog::EnableTimeout(bool enable) {
    m_timeout->setEnabled(enable);
    m_timeoutSpin->setEnabled(enable);
    m_timeoutLabel->setEnabled(enable);
}

void CmoxCreateMessageDialog::OnTimeoutCheck() { EnableTimeout(m_timeoutCheck->isChecked()); }

void CmoxCreateMessageDialog::OnUpdateMessageEdit() { UpdateNumCharLabel(); }

void CmoxCreateMessageDialog::UpdateNumCharLabel() {
    m_counter->setText(ToQString(Rules::CharacterCountText(m_message->Length(), m_data.GetMaxSize())));
}

void CmoxCreateMessageDialog::OnToButton() {
    CmoxRecipientSelectionDialog selection(m_recipients, nullptr);
    // The selection lets database failures of its list through; here, in a button's handler,
    // the operator is told and the message stays as it was.
    int result = IDCANCEL;
    try {
        result = selection.DoModal();
    } catch (const CException& e) {
        korva::host::ReportError(e);
        return;
    }
    // A cancelled selection leaves the chosen field and the OK button as they were.
    if (result != IDOK) return;
    FillToEdit();
    // After a selection, OK depends on the address list being non-empty, not on the field's text.
    OkButton()->setEnabled(!m_recipients.GetRecipientAddresses()->empty());
}

void CmoxCreateMessageDialog::keyPressEvent(QKeyEvent* event) {
    // Only F1 is taken here; every other key goes to the base dialog.
    if (event->key() == Qt::Key_F1) {
        OnHelpInfo();
        return;
    }
    CQelDialog::keyPressEvent(event);
}

bool CmoxCreateMessageDialog::OnHelpInfo() {
    korva::utility::BaseApp::CallHelp(kHelpContext, 1);
    return true;
}

std::u16string CmoxCreateMessageDialog::MessageText() const { return m_message->Text(); }

void CmoxCreateMessageDialog::WriteBackAndEnd(const std::u16string& message) {
    m_data.SetMessage(message);
    // The priority is read from the hidden edit, not from the spinner.
    m_data.SetPriority(Rules::ReadInteger(korva::ui::FromQString(m_priority->text())));
    // The check box decides whether the minutes in the edit become a time-out at all.
    m_data.SetTimeout(Rules::TimeoutFromMinutes(korva::ui::FromQString(m_timeout->text()), m_timeoutCheck->isChecked()));
    EndDialog(IDOK);
}

void CmoxCreateMessageDialog::OnOK() {
    // View only: OK behaves as Cancel, so the data stays untouched.
    if (!m_editable) {
        OnCancel();
        return;
    }
    WriteBackAndEnd(MessageText());
}

CmoxCreatePagerMessageDialog::CmoxCreatePagerMessageDialog(CmoxCreateMessageData& data,
                                                           CmoxSelectRecipientsData& recipients,
                                                           std::uint32_t templateId, int editable, QWidget* parent)
    : CmoxCreateMessageDialog(data, recipients, templateId, editable, parent) {}

void CmoxCreatePagerMessageDialog::OnOK() {
    // The data type is set before the base OnOK writes the rest, and only when the dialog is
    // editable.
    if (m_editable) m_data.SetDataType(moxDataText);
    CmoxCreateMessageDialog::OnOK();
}

CmoxCreateEmailMessageDialog::CmoxCreateEmailMessageDialog(CmoxCreateMessageData& data,
                                                           CmoxSelectRecipientsData& recipients,
                                                           std::uint32_t templateId, int editable, QWidget* parent)
    : CmoxCreateMessageDialog(data, recipients, templateId, editable, parent) {
    auto* label = new QLabel(LoadQString(kSubjectLabel), this);
    m_subject = new QLineEdit(this);
    SetControlId(m_subject, kSubjectEdit, label);
    // Index 1 places the subject between the To row (0) and the message row.
    m_form->insertRow(1, label, m_subject);
    setTabOrder(m_subject, m_message);
    connect(m_subject, &QLineEdit::textChanged, this, [this] { UpdateNumCharLabel(); });
    // Both fields are watched for focus-in, which recomputes the shared limits.
    m_subject->installEventFilter(this);
    m_message->installEventFilter(this);
}

bool CmoxCreateEmailMessageDialog::OnInitDialog() {
    // The base fills the message edit with the whole stored text and counts it with the subject
    // still empty; both are redone below.
    CmoxCreateMessageDialog::OnInitDialog();
    std::u16string subject, body;
    CmoxMessage::SplitEmailData(m_data.GetMessage(), subject, body);
    korva::ui::SetEditText(m_subject, ToQString(subject));
    m_message->SetText(body);
    // The first limits depend on the maximum size and the subject's length.
    ApplyLimits(Rules::InitialEmailLimits(m_data.GetMaxSize(), static_cast<int>(subject.size())));
    UpdateNumCharLabel();
    if (!m_editable) m_subject->setEnabled(false);
    return true;
}

// A limit below a field's present length keeps its text but lets nothing more be typed.
void CmoxCreateEmailMessageDialog::ApplyLimits(CmoxMessageComposition::EmailLimits limits) {
    m_limits = limits;
    korva::ui::SetLimitText(m_subject, limits.subject);
    m_message->SetLimit(limits.body);
}

bool CmoxCreateEmailMessageDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_subject) OnSetFocusSubjectEdit();
        else if (watched == m_message) OnSetFocusMessageEdit();
    }
    // Focus events are still passed on after the limits are recomputed.
    return CmoxCreateMessageDialog::eventFilter(watched, event);
}

void CmoxCreateEmailMessageDialog::OnSetFocusSubjectEdit() {
    // On entering the subject, its limit is recomputed from the body's present length.
    ApplyLimits(Rules::LimitsOnSubjectFocus(m_data.GetMaxSize(), m_message->Length(), m_limits));
}

void CmoxCreateEmailMessageDialog::OnSetFocusMessageEdit() {
    // On entering the body, its limit is recomputed from the subject's present length.
    ApplyLimits(Rules::LimitsOnBodyFocus(m_data.GetMaxSize(), static_cast<int>(m_subject->text().size()), m_limits));
}

void CmoxCreateEmailMessageDialog::UpdateNumCharLabel() {
    // Counts subject and body together against the one maximum size; a 5-character subject and a
    // 10-character body count as 15.
    const int count = m_message->Length() + static_cast<int>(m_subject->text().size());
    m_counter->setText(ToQString(Rules::EmailCharacterCountText(count, m_data.GetMaxSize())));
}

void CmoxCreateEmailMessageDialog::OnOK() {
    if (!m_editable) {
        OnCancel();
        return;
    }
    // The data type is fixed before the joined text is written and the dialog ends.
    m_data.SetDataType(moxDataText);
    WriteBackAndEnd(CmoxMessage::JoinEmailData(korva::ui::FromQString(m_subject->text()), MessageText()));
}
