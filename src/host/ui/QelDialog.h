#pragma once
// The base of the library's modal dialogs: OK (control "1") and Cancel ("2") end it with 1 or
// 2; OnInitDialog runs before it shows, OnOK and OnCancel when a button ends it (a dialog that
// must validate overrides OnOK and calls EndDialog(1) itself). A template identifier names the
// dialog's layout; its caption is the string of the same identifier unless the dialog sets one.
//
// Tests drive a modal run without an event loop: SetModalDriver installs a function that DoModal
// calls with the shown dialog instead of waiting; it fills controls and clicks buttons by their
// identifiers. A dialog the driver leaves open ends with Cancel.

#include <QDialog>
#include <QDialogButtonBox>
#include <functional>

class CQelDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { IDOK = 1, IDCANCEL = 2 };

    explicit CQelDialog(unsigned templateId, QWidget* parent = nullptr);

    // Runs the dialog modally; 1 for OK, 2 for Cancel.
    int DoModal();
    void EndDialog(int result);
    unsigned GetTemplateID() const noexcept { return m_templateId; }

    // The OK and Cancel buttons ("1" and "2"), made by the base for the layout to place.
    QPushButton* OkButton() const noexcept { return m_ok; }
    QPushButton* CancelButton() const noexcept { return m_cancel; }
    // A button row with OK and Cancel, for the layout.
    QDialogButtonBox* ButtonBox() const noexcept { return m_buttons; }

    using ModalDriver = std::function<void(CQelDialog&)>;
    static ModalDriver SetModalDriver(ModalDriver driver);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Escape and the window's close button go through OnCancel.
    void reject() override { OnCancel(); }

private:
    unsigned m_templateId;
    QDialogButtonBox* m_buttons;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_result = 0;
};
