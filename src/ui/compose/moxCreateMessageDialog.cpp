#include "ui/compose/moxCreateMessageDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "base/Format.h"
#include "ui/compose/moxLimitedTextEdit.h"
#include "ui/compose/moxRecipientSelectionDialog.h"
#include "MOXResources.h"

namespace {

using Rules = CmoxMessageComposition;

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
    kOK = 1,
    kCancel = 2,
};

// Texts of the dialog templates.
enum StringId : std::uint32_t {
    kToCaption = 27950,
    kSubjectLabel = 27951,
    kMessageLabel = 27952,
    kPriorityCaption = 27953,
    kTimeoutCaption = 27954,
};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
QString Resource(std::uint32_t id) { return Q(korva::resources::LoadString(id)); }

template <typename Widget>
Widget* Identified(Widget* widget, int id, const QString& accessibleName = {}) {
    widget->setObjectName(QString::number(id));
    widget->setAccessibleName(accessibleName.isEmpty() ? QString::number(id) : accessibleName);
    return widget;
}

QString Decimal(int value) { return Q(korva::base::Format(u"%d", value)); }

}  // namespace

CmoxCreateMessageDialog::CmoxCreateMessageDialog(CmoxCreateMessageData& data, CmoxSelectRecipientsData& recipients,
                                                 std::uint32_t templateId, int editable, QWidget* parent)
    : QDialog(parent), m_data(data), m_recipients(recipients), m_editable(editable) {
    setObjectName(QString::number(templateId));
    m_to = Identified(new QPushButton(Resource(kToCaption), this), kToButton);
    m_chosen = Identified(new QLineEdit(this), kChosenEdit, Resource(kToCaption));
    m_chosen->setReadOnly(true);
    m_message = Identified(new CmoxLimitedTextEdit(this), kMessageEdit, Resource(kMessageLabel));
    m_counter = Identified(new QLabel(this), kCounter);
    m_priorityLabel = Identified(new QLabel(Resource(kPriorityCaption), this), kPriorityLabel);
    m_priority = Identified(new QLineEdit(this), kPriorityEdit, Resource(kPriorityCaption));
    m_prioritySpin = Identified(new QSpinBox(this), kPrioritySpin);
    m_timeoutCheck = Identified(new QCheckBox(Resource(kTimeoutCaption), this), kTimeoutCheck);
    m_timeout = Identified(new QLineEdit(this), kTimeoutEdit, Resource(kTimeoutCaption));
    m_timeoutSpin = Identified(new QSpinBox(this), kTimeoutSpin);
    m_timeoutLabel = Identified(new QLabel(Resource(kTimeoutCaption), this), kTimeoutLabel);
    m_ok = Identified(new QPushButton(this), kOK);
    m_cancel = Identified(new QPushButton(this), kCancel);
    m_ok->setDefault(true);

    m_form = new QFormLayout(this);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(m_to);
    toRow->addWidget(m_chosen, 1);
    m_form->addRow(toRow);
    m_form->addRow(Resource(kMessageLabel), m_message);
    m_form->addRow(QString(), m_counter);
    auto* priorityRow = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_priorityLabel), static_cast<QWidget*>(m_priority),
                       static_cast<QWidget*>(m_prioritySpin), static_cast<QWidget*>(m_timeoutCheck),
                       static_cast<QWidget*>(m_timeout), static_cast<QWidget*>(m_timeoutSpin),
                       static_cast<QWidget*>(m_timeoutLabel)})
        priorityRow->addWidget(w);
    m_form->addRow(priorityRow);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    m_form->addRow(buttons);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_to, &QPushButton::clicked, this, [this] { OnToButton(); });
    connect(m_timeoutCheck, &QCheckBox::toggled, this, [this] { OnTimeoutCheck(); });
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { OnUpdateMessageEdit(); });
    // The spinners step the numbers in their edits, as buddies do.
    connect(m_prioritySpin, &QSpinBox::valueChanged, this, [this](int value) { m_priority->setText(Decimal(value)); });
    connect(m_timeoutSpin, &QSpinBox::valueChanged, this, [this](int value) { m_timeout->setText(Decimal(value)); });

    // What the platform does when the dialog is created.
    setWindowTitle(Q(m_data.GetTitle()));
    m_ok->setText(Q(m_data.GetOKCaption()));
    m_cancel->setText(Q(m_data.GetCancelCaption()));
    FillToEdit();
    m_message->SetLimit(Rules::MessageLimit(m_data.GetMaxSize()));
    m_message->SetText(m_data.GetMessage());
    if (m_data.GetShowNumCharacters()) {
        m_counter->show();
        UpdateNumCharLabel();
    } else {
        m_counter->hide();
    }

    m_prioritySpin->setRange(0, 255);
    {
        const QSignalBlocker quiet(m_prioritySpin);
        m_prioritySpin->setValue(m_data.GetPriority());
    }
    m_priority->setText(Decimal(m_data.GetPriority()));

    m_timeoutSpin->setRange(1, 60);
    const int minutes = Rules::TimeoutMinutes(m_data.GetTimeout());
    {
        const QSignalBlocker quietSpin(m_timeoutSpin);
        const QSignalBlocker quietCheck(m_timeoutCheck);
        m_timeoutSpin->setValue(minutes);
        m_timeoutCheck->setChecked(minutes >= 1);
    }
    m_timeout->setText(minutes >= 1 ? Decimal(minutes) : QStringLiteral("1"));
    EnableTimeout(minutes >= 1);

    m_ok->setEnabled(!m_chosen->text().isEmpty());

    for (QWidget* w : {static_cast<QWidget*>(m_priority), static_cast<QWidget*>(m_timeout),
                       static_cast<QWidget*>(m_prioritySpin), static_cast<QWidget*>(m_timeoutSpin),
                       static_cast<QWidget*>(m_timeoutCheck), static_cast<QWidget*>(m_timeoutLabel),
                       static_cast<QWidget*>(m_priorityLabel)})
        w->hide();

    if (!m_editable) {
        for (QWidget* w : {static_cast<QWidget*>(m_to), static_cast<QWidget*>(m_priority),
                           static_cast<QWidget*>(m_timeout), static_cast<QWidget*>(m_prioritySpin),
                           static_cast<QWidget*>(m_timeoutSpin), static_cast<QWidget*>(m_timeoutCheck),
                           static_cast<QWidget*>(m_timeoutLabel), static_cast<QWidget*>(m_priorityLabel)})
            w->setEnabled(false);
        m_message->setReadOnly(true);
        m_counter->setEnabled(false);
    }
}

CmoxCreateMessageDialog::~CmoxCreateMessageDialog() = default;

void CmoxCreateMessageDialog::FillToEdit() { m_chosen->setText(Q(m_recipients.GetDisplayableAddressDescriptions())); }

void CmoxCreateMessageDialog::EnableTimeout(bool enable) {
    m_timeout->setEnabled(enable);
    m_timeoutSpin->setEnabled(enable);
    m_timeoutLabel->setEnabled(enable);
}

void CmoxCreateMessageDialog::OnTimeoutCheck() { EnableTimeout(m_timeoutCheck->isChecked()); }

void CmoxCreateMessageDialog::OnUpdateMessageEdit() { UpdateNumCharLabel(); }

void CmoxCreateMessageDialog::UpdateNumCharLabel() {
    m_counter->setText(Q(Rules::CharacterCountText(m_message->Length(), m_data.GetMaxSize())));
}

void CmoxCreateMessageDialog::OnToButton() {
    CmoxRecipientSelectionDialog selection(m_recipients, nullptr);
    if (selection.exec() != QDialog::Accepted) return;
    FillToEdit();
    m_ok->setEnabled(!m_recipients.GetRecipientAddresses()->empty());
}

std::u16string CmoxCreateMessageDialog::MessageText() const { return m_message->Text(); }

void CmoxCreateMessageDialog::WriteBack(const std::u16string& message) {
    m_data.SetMessage(message);
    m_data.SetPriority(Rules::ReadInteger(m_priority->text().toStdU16String()));
    m_data.SetTimeout(Rules::TimeoutFromMinutes(m_timeout->text().toStdU16String(), m_timeoutCheck->isChecked()));
    QDialog::accept();
}

void CmoxCreateMessageDialog::accept() {
    if (!m_editable) {
        reject();
        return;
    }
    WriteBack(MessageText());
}

CmoxCreatePagerMessageDialog::CmoxCreatePagerMessageDialog(CmoxCreateMessageData& data,
                                                           CmoxSelectRecipientsData& recipients,
                                                           std::uint32_t templateId, int editable, QWidget* parent)
    : CmoxCreateMessageDialog(data, recipients, templateId, editable, parent) {}

void CmoxCreatePagerMessageDialog::accept() {
    if (m_editable) m_data.SetDataType(moxDataText);
    CmoxCreateMessageDialog::accept();
}

CmoxCreateEmailMessageDialog::CmoxCreateEmailMessageDialog(CmoxCreateMessageData& data,
                                                           CmoxSelectRecipientsData& recipients,
                                                           std::uint32_t templateId, int editable, QWidget* parent)
    : CmoxCreateMessageDialog(data, recipients, templateId, editable, parent) {
    m_subject = Identified(new QLineEdit(this), kSubjectEdit, Resource(kSubjectLabel));
    m_form->insertRow(1, Resource(kSubjectLabel), m_subject);
    setTabOrder(m_subject, m_message);

    std::u16string subject, body;
    CmoxMessage::SplitEmailData(m_data.GetMessage(), subject, body);
    m_subject->setText(Q(subject));
    m_message->SetText(body);
    ApplyLimits(Rules::InitialEmailLimits(m_data.GetMaxSize(), static_cast<int>(subject.size())));
    UpdateNumCharLabel();
    if (!m_editable) m_subject->setEnabled(false);

    connect(m_subject, &QLineEdit::textChanged, this, [this] { UpdateNumCharLabel(); });
    m_subject->installEventFilter(this);
    m_message->installEventFilter(this);
}

// A line edit cuts its text to a new limit, the platform's edit does not: a stored subject longer
// than what the body leaves keeps its length.
void CmoxCreateEmailMessageDialog::ApplyLimits(CmoxMessageComposition::EmailLimits limits) {
    m_subject->setMaxLength(std::max(limits.subject, static_cast<int>(m_subject->text().size())));
    m_message->SetLimit(limits.body);
}

bool CmoxCreateEmailMessageDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_subject) OnSetFocusSubjectEdit();
        else if (watched == m_message) OnSetFocusMessageEdit();
    }
    return CmoxCreateMessageDialog::eventFilter(watched, event);
}

void CmoxCreateEmailMessageDialog::OnSetFocusSubjectEdit() {
    ApplyLimits(Rules::LimitsOnSubjectFocus(m_data.GetMaxSize(), m_message->Length(),
                                            {m_subject->maxLength(), m_message->Limit()}));
}

void CmoxCreateEmailMessageDialog::OnSetFocusMessageEdit() {
    ApplyLimits(Rules::LimitsOnBodyFocus(m_data.GetMaxSize(), static_cast<int>(m_subject->text().size()),
                                         {m_subject->maxLength(), m_message->Limit()}));
}

void CmoxCreateEmailMessageDialog::UpdateNumCharLabel() {
    if (m_subject == nullptr) return;  // still being built
    const int count = m_message->Length() + static_cast<int>(m_subject->text().size());
    m_counter->setText(Q(Rules::EmailCharacterCountText(count, m_data.GetMaxSize())));
}

void CmoxCreateEmailMessageDialog::accept() {
    if (!m_editable) {
        reject();
        return;
    }
    m_data.SetDataType(moxDataText);
    WriteBack(CmoxMessage::JoinEmailData(m_subject->text().toStdU16String(), MessageText()));
}
