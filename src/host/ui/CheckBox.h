#pragma once
// The host's check box: a QCheckBox with the original's check accessors.

#include <QCheckBox>

class CCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // 1 ticked, 0 not (BST_CHECKED, BST_UNCHECKED).
    int GetCheck() const { return isChecked() ? 1 : 0; }
    void SetCheck(int check) { setChecked(check != 0); }
};
