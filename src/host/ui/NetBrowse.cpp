/*
 * Runs a modal dialog that offers computer names and returns one, and builds the form row whose
 * button opens it. OnInitDialog gathers this computer's name and the trimmed, non-empty
 * workstation names, then sorts them and drops duplicates. FillList redraws the list from that
 * vector whenever the filter text changes. Selecting a row copies its name into the name edit, and
 * OnOK prefers the edit's trimmed text over the selection. ComputerNameRow opens a new dialog on
 * each click and puts the chosen name into its edit.
 */
#include "host/ui/NetBrowse.h"

#include <unistd.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "MOXResources.h"
#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "host/data/DBException.h"
#include "host/data/WorkstationSet.h"
#include "host/ui/Controls.h"
#include "host/ui/QelListCtl.h"
#include "host/ui/WaitCursor.h"

using korva::ui::FromQString;
using korva::ui::LoadQString;
using korva::ui::ToQString;

namespace {

enum StringId : std::uint32_t {
    kTitle = 60030,
    kFilterLabel = 60031,
    kNameLabel = 60032,
    kListLabel = 60033,
    kComputerNameTitle = 11206,
};
enum ControlId : int { kFilterEdit = 60031, kNameEdit = 60032, kComputerList = 60033 };
constexpr int kTemplate = 60030;
constexpr int kComputerNameLimit = 32;  // as the workstation edits of the pages

}  // namespace

CNetBrowse::CNetBrowse(CQelDatabase* database, QWidget* parent)
    : CQelDialog(kTemplate, parent),
      m_database(database),
      m_filter(new QLineEdit(this)),
      m_list(new CQelListCtl(this)),
      m_name(new QLineEdit(this)) {
    setWindowTitle(LoadQString(kTitle));
    auto* filterLabel = new QLabel(LoadQString(kFilterLabel), this);
    auto* listLabel = new QLabel(LoadQString(kListLabel), this);
    auto* nameLabel = new QLabel(LoadQString(kNameLabel), this);
    korva::ui::SetControlId(m_filter, kFilterEdit, filterLabel);
    korva::ui::SetControlId(m_list, kComputerList, listLabel);
    korva::ui::SetControlId(m_name, kNameEdit, nameLabel);
    korva::ui::SetLimitText(m_name, kComputerNameLimit);
    m_list->InsertColumn(0, korva::resources::LoadString(kComputerNameTitle));
    m_list->SetMultipleSelect(false);

    auto* form = new QFormLayout;
    form->addRow(filterLabel, m_filter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(listLabel);
    layout->addWidget(m_list);
    auto* nameForm = new QFormLayout;
    nameForm->addRow(nameLabel, m_name);
    layout->addLayout(nameForm);
    layout->addWidget(ButtonBox());

    // Each change of the filter refills the list from m_names; the database is not read again.
    connect(m_filter, &QLineEdit::textChanged, this, [this] { FillList(); });
    connect(m_list, &CQelListCtl::listSelectionChanged, this, [this] {
        const int row = m_list->GetNextSel();
        // A negative row leaves the name edit as it is; SetEditText shows a name longer than the
        // 32-character limit whole.
        if (row >= 0) korva::ui::SetEditText(m_name, ToQString(m_list->GetItemText(row, 0)));
    });
    // A double-click goes through OnOK, which reads the name edit the selection has just filled.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnOK(); });
}

std::u16string CNetBrowse::LocalComputerName() {
    char name[256] = {};
    // One byte is held back so the zeroed buffer stays terminated when the name fills it; a failed
    // call gives "localhost".
    if (::gethostname(name, sizeof name - 1) != 0) return u"localhost";
    std::string text(name);
    // Example: "ws1.lan" becomes "ws1".
    if (const auto dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    return korva::base::FromUtf8(text);
}

bool CNetBrowse::OnInitDialog() {
    // Starts with this computer, so the list has at least one name even with no database or a
    // failed query.
    m_names = {LocalComputerName()};
    if (m_database != nullptr) {
        try {
            CWaitCursor wait;
            CWorkstationSet workstations(m_database);
            workstations.OpenForwardOnly();
            for (; !workstations.IsEOF(); workstations.MoveNext()) {
                std::u16string name = korva::base::Trim(workstations.m_NAME);
                if (!name.empty()) m_names.push_back(std::move(name));
            }
        } catch (const CDBException& e) {
            // The names read before the error are kept and the dialog still opens.
            korva::host::ReportError(e);
        }
    }
    // std::unique removes only adjacent duplicates, so it needs the sort first. The comparison is
    // by code unit, so "PC" and "pc" both stay.
    std::sort(m_names.begin(), m_names.end());
    m_names.erase(std::unique(m_names.begin(), m_names.end()), m_names.end());
    FillList();
    m_filter->setFocus();
    return true;
}

void CNetBrowse::FillList() {
    const QString filter = m_filter->text().trimmed();
    // Keeps the list's signals, listSelectionChanged among them, from firing while it is rebuilt.
    const QSignalBlocker blocker(m_list);
    m_list->DeleteAllItems();
    for (const auto& name : m_names) {
        // Case-insensitive substring match; an empty or blank filter shows every name.
        if (filter.isEmpty() || ToQString(name).contains(filter, Qt::CaseInsensitive))
            m_list->QelInsertItem(m_list->GetItemCount(), name);
    }
}

void CNetBrowse::OnOK() {
    // A typed name wins even when it differs from the selected row or appears in no list.
    m_chosen = korva::base::Trim(FromQString(m_name->text()));
    if (m_chosen.empty()) {
        const int row = m_list->GetNextSel();
        if (row < 0) return;  // nothing chosen yet: the dialog stays open
        m_chosen = m_list->GetItemText(row, 0);
    }
    EndDialog(IDOK);
}

namespace korva::ui {

QWidget* ComputerNameRow(QLineEdit* edit, QPushButton* browseButton, std::function<CQelDatabase*()> database) {
    auto* row = new QWidget(edit->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browseButton);
    // database() is called on each click, so the dialog uses the database current at that moment.
    QObject::connect(browseButton, &QPushButton::clicked, edit, [edit, browseButton, database = std::move(database)] {
        CNetBrowse browse(database(), browseButton->window());
        // Only OK changes the edit; Cancel leaves its text as it was.
        if (browse.DoModal() == CQelDialog::IDOK) SetEditText(edit, ToQString(browse.GetComputerName()));
    });
    return row;
}

}  // namespace korva::ui
