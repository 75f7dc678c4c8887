#include "ui/compose/moxRecipientSelectionDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/app/MessageService.h"
#include "MOXResources.h"

namespace {

constexpr int kList = 27397;
constexpr int kColumnCount = 5;
constexpr int kAddressColumn = 4;
constexpr int kColumnWidth = 150;
constexpr std::uint32_t kColumnTitles[kColumnCount] = {27331, 27333, 27335, 27337, 27339};
constexpr std::uint32_t kOKCaption = 27955;
constexpr std::uint32_t kCancelCaption = 27956;

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

CmoxRecipientSelectionDialog::CmoxRecipientSelectionDialog(CmoxSelectRecipientsData& data, QWidget* parent)
    : QDialog(parent), m_data(data), m_selection(data) {
    setObjectName(QString::number(kTemplate));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kList));
    m_list->setAccessibleName(QString::number(kList));
    m_list->setRootIsDecorated(false);
    m_ok = new QPushButton(Q(korva::resources::LoadString(kOKCaption)), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Q(korva::resources::LoadString(kCancelCaption)), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemChangedRecipientAddressList(); });

    setWindowTitle(Q(m_data.GetTitle()));
    SetupRecipientAddressList();
    FillRecipientAddressList();
    if (!m_data.GetShowAddresses()) m_list->setColumnCount(kAddressColumn);
    OnItemChangedRecipientAddressList();
    resize(m_list->header()->length() + 40, 400);
}

CmoxRecipientSelectionDialog::~CmoxRecipientSelectionDialog() = default;

void CmoxRecipientSelectionDialog::SetupRecipientAddressList() {
    m_list->setSelectionMode(m_data.GetAllowMultiple() ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList titles;
    for (const std::uint32_t id : kColumnTitles) titles << Q(korva::resources::LoadString(id));
    m_list->setColumnCount(kColumnCount);
    m_list->setHeaderLabels(titles);
    for (int column = 0; column < kColumnCount; ++column) m_list->setColumnWidth(column, kColumnWidth);
}

void CmoxRecipientSelectionDialog::FillRecipientAddressList() {
    const std::vector<CmoxSelectableAddress> rows = m_selection.ReadAddresses();
    m_list->setUpdatesEnabled(false);
    for (const CmoxSelectableAddress& row : rows) AddRecipientAddressToList(row);
    m_list->sortItems(0, Qt::AscendingOrder);
    m_list->setUpdatesEnabled(true);
    for (int column = 0; column < m_list->columnCount(); ++column) m_list->resizeColumnToContents(column);
}

int CmoxRecipientSelectionDialog::AddRecipientAddressToList(const CmoxSelectableAddress& row) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, Q(row.lastName));
    item->setData(0, Qt::UserRole, row.id);
    item->setData(0, Qt::UserRole + 1, static_cast<int>(row.type));  // image 1 pager, 2 others
    item->setText(1, Q(row.firstName));
    item->setText(2, Q(row.midName));
    item->setText(3, Q(row.description));
    if (m_data.GetShowAddresses()) item->setText(kAddressColumn, Q(row.address));
    if (row.selected) item->setSelected(true);
    return m_list->indexOfTopLevelItem(item);
}

std::u16string CmoxRecipientSelectionDialog::GetDisplayableString(const QTreeWidgetItem* item) const {
    auto column = [item](int c) { return item->text(c).toStdU16String(); };
    return m_selection.DisplayableText(column(0), column(1), column(2), column(3), column(kAddressColumn));
}

void CmoxRecipientSelectionDialog::OnItemChangedRecipientAddressList() {
    m_ok->setEnabled(!m_list->selectedItems().isEmpty());
}

void CmoxRecipientSelectionDialog::accept() {
    std::vector<CmoxRecipientAddressData> picked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->isSelected()) picked.emplace_back(item->data(0, Qt::UserRole).toInt(), u"", GetDisplayableString(item));
    }
    for (const CmoxRecipientAddressData& address : m_selection.Choose(picked))
        korva::host::MessageService::Current()->ShowError(CmoxRecipientSelection::NoServerText(address));
    QDialog::accept();
}
