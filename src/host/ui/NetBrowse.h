#pragma once
// Picks a computer: the workstations the installation's database knows (WRKSTATION) and this
// computer, filtered as the user types; a name that is in no list may be typed as well.
// Controls: filter edit 60031, list 60033, name edit 60032, OK "1", Cancel "2".

#include <functional>
#include <string>
#include <vector>

#include "host/ui/QelDialog.h"

class CQelDatabase;
class CQelListCtl;
class QLineEdit;
class QPushButton;
class QWidget;

class CNetBrowse : public CQelDialog {
    Q_OBJECT
public:
    // `database` may be null: only this computer is offered then.
    explicit CNetBrowse(CQelDatabase* database, QWidget* parent = nullptr);

    // The chosen computer name (after DoModal ended with 1).
    std::u16string GetComputerName() const { return m_chosen; }
    // The names offered, sorted, without duplicates.
    const std::vector<std::u16string>& GetComputerNames() const noexcept { return m_names; }

    // This computer's name (the host name up to its first dot).
    static std::u16string LocalComputerName();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillList();

    CQelDatabase* m_database;
    QLineEdit* m_filter;
    CQelListCtl* m_list;
    QLineEdit* m_name;
    std::vector<std::u16string> m_names;
    std::u16string m_chosen;
};

namespace korva::ui {

// A form row of a computer-name `edit` with `browseButton` beside it: the button lets the user
// pick a computer (CNetBrowse on the database `database` returns) into the edit.
QWidget* ComputerNameRow(QLineEdit* edit, QPushButton* browseButton, std::function<CQelDatabase*()> database);

}  // namespace korva::ui
