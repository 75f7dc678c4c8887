#include "ui/compose/moxRecipientSelectionDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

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

// The rows are sorted by last name before they go into the list, all together: the list's own
// sort copies every text it compares, and inserting rows one by one costs a model update each.
// The order is the list's (UTF-16 units, ties in reading order).
void CmoxRecipientSelectionDialog::FillRecipientAddressList() {
    std::vector<CmoxSelectableAddress> rows = m_selection.ReadAddresses();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CmoxSelectableAddress& a, const CmoxSelectableAddress& b) { return a.lastName < b.lastName; });
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const CmoxSelectableAddress& row : rows) items.append(MakeRecipientAddressItem(row));
    m_list->addTopLevelItems(items);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].selected) items[static_cast<qsizetype>(i)]->setSelected(true);
    }
    for (int column = 0; column < m_list->columnCount(); ++column) m_list->resizeColumnToContents(column);
}

QTreeWidgetItem* CmoxRecipientSelectionDialog::MakeRecipientAddressItem(const CmoxSelectableAddress& row) const {
    QStringList texts{Q(row.lastName), Q(row.firstName), Q(row.midName), Q(row.description)};
    if (m_data.GetShowAddresses()) texts.append(Q(row.address));
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, Qt::UserRole, row.id);
    item->setData(0, Qt::UserRole + 1, static_cast<int>(row.type));  // image 1 pager, 2 others
    return item;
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
