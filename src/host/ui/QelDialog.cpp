/*
 * Builds the OK and Cancel buttons and runs the dialog modally, recording how it ended. DoModal
 * clears the result and calls OnInitDialog. It then either hands the shown dialog to an installed
 * driver or waits in exec. Every ending goes through EndDialog, which stores the result that
 * DoModal returns.
 */
#include "host/ui/QelDialog.h"

#include <QPushButton>

#include "host/ui/Controls.h"

namespace {

enum StringId : std::uint32_t { kOk = 60006, kCancel = 60005 };

CQelDialog::ModalDriver& Driver() {
    static CQelDialog::ModalDriver driver;
    return driver;
}

}  // namespace

CQelDialog::CQelDialog(unsigned templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_buttons(new QDialogButtonBox(this)) {
    m_ok = m_buttons->addButton(korva::ui::LoadQString(kOk), QDialogButtonBox::AcceptRole);
    m_cancel = m_buttons->addButton(korva::ui::LoadQString(kCancel), QDialogButtonBox::RejectRole);
    korva::ui::SetControlId(m_ok, IDOK, m_ok->text());
    korva::ui::SetControlId(m_cancel, IDCANCEL, m_cancel->text());
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    const QString caption = korva::ui::LoadQString(templateId);
    if (!caption.isEmpty()) setWindowTitle(caption);
}

int CQelDialog::DoModal() {
    m_result = 0;
    OnInitDialog();
    if (Driver()) {
        show();
        Driver()(*this);
        // A driver that ends nothing leaves the result at 0, so the run is ended as Cancel before
        // the dialog hides.
        if (m_result == 0) EndDialog(IDCANCEL);
        hide();
        return m_result;
    }
    exec();
    return m_result == 0 ? IDCANCEL : m_result;
}

void CQelDialog::EndDialog(int result) {
    m_result = result;
    done(result);
}

CQelDialog::ModalDriver CQelDialog::SetModalDriver(ModalDriver driver) {
    // The previous driver comes back to the caller, so a test can restore it afterwards.
    std::swap(Driver(), driver);
    return driver;
}
