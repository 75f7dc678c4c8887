#include "host/ui/QelListCtl.h"

#include <QHeaderView>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "MOXImages.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"

using korva::ui::FromQString;
using korva::ui::ToQString;

namespace {

// Per-row values kept in column 0 of each item.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kOverlayRole = Qt::UserRole + 2;

Qt::Alignment ToAlignment(int format) {
    switch (format) {
        case 1: return Qt::AlignRight | Qt::AlignVCenter;
        case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

CQelListCtl::CQelListCtl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    setHeaderLabels({});
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    // A click on a column title sorts by it; a second click reverses the order.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        Sort(column, column == m_sortColumn ? !m_sortAscending : true);
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CQelListCtl::listSelectionChanged);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        emit listItemChanged(current != nullptr ? indexOfTopLevelItem(current) : -1);
    });
}

int CQelListCtl::InsertColumn(int index, const std::u16string& title, int format, int width, int /*subItem*/) {
    const int count = columnCount();
    index = std::clamp(index, 0, count);
    QStringList titles;
    for (int c = 0; c < count; ++c) titles << headerItem()->text(c);
    titles.insert(index, ToQString(title));
    setColumnCount(count + 1);
    // Move the cells of the columns right of the new one.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = count; c > index; --c) item->setText(c, item->text(c - 1));
        item->setText(index, QString());
    }
    setHeaderLabels(titles);
    headerItem()->setTextAlignment(index, ToAlignment(format));
    setColumnWidth(index, width);
    return index;
}

bool CQelListCtl::DeleteColumn(int index) {
    const int count = columnCount();
    if (index < 0 || index >= count) return false;
    QStringList titles;
    for (int c = 0; c < count; ++c) {
        if (c != index) titles << headerItem()->text(c);
    }
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        for (int c = index; c + 1 < count; ++c) item->setText(c, item->text(c + 1));
    }
    setColumnCount(count - 1);
    setHeaderLabels(titles);
    return true;
}

void CQelListCtl::QelSetImageList(std::uint32_t listId, int /*type*/) {
    m_imageList = listId;
    m_icons.clear();
    setIconSize(QSize(16, 16));
    for (int r = 0; r < topLevelItemCount(); ++r) ApplyImage(topLevelItem(r));
}

void CQelListCtl::QelSetImageOverlay(std::uint32_t overlayId) {
    m_overlay = overlayId;
    m_icons.clear();
    for (int r = 0; r < topLevelItemCount(); ++r) ApplyImage(topLevelItem(r));
}

void CQelListCtl::SetMultipleSelect(bool multiple, bool toggleOnClick) {
    setSelectionMode(!multiple       ? QAbstractItemView::SingleSelection
                     : toggleOnClick ? QAbstractItemView::MultiSelection
                                     : QAbstractItemView::ExtendedSelection);
}

int CQelListCtl::QelInsertItem(int row, const std::u16string& text, int image, ItemData data) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    item->setData(0, kImageRole, image);
    ApplyImage(item);
    row = std::clamp(row, 0, topLevelItemCount());
    insertTopLevelItem(row, item);
    return row;
}

bool CQelListCtl::QelSetItem(int row, int column, const std::u16string& text) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr || column < 0 || column >= std::max(1, columnCount())) return false;
    item->setText(column, ToQString(text));
    emit listItemChanged(row);
    return true;
}

bool CQelListCtl::QelSetItem(int row, int column, const std::u16string& text, ItemData data, int image) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    item->setData(0, kImageRole, image);
    ApplyImage(item);
    return QelSetItem(row, column, text);
}

void CQelListCtl::SetItemOverlay(int row, bool overlay) {
    if (QTreeWidgetItem* item = Row(row)) {
        item->setData(0, kOverlayRole, overlay);
        ApplyImage(item);
    }
}

bool CQelListCtl::DeleteItem(int row) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    delete item;
    return true;
}

void CQelListCtl::DeleteAllItems() { clear(); }

std::u16string CQelListCtl::GetItemText(int row, int column) const {
    const QTreeWidgetItem* item = Row(row);
    return item != nullptr ? FromQString(item->text(column)) : std::u16string();
}

CQelListCtl::ItemData CQelListCtl::GetItemData(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item != nullptr ? item->data(0, kDataRole).toLongLong() : 0;
}

int CQelListCtl::GetItemImage(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item != nullptr ? item->data(0, kImageRole).toInt() : -1;
}

bool CQelListCtl::HasItemOverlay(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item != nullptr && item->data(0, kOverlayRole).toBool();
}

int CQelListCtl::FindItem(const std::u16string& text, int after, bool ignoreCase) const {
    const QString wanted = ToQString(text);
    const Qt::CaseSensitivity sensitivity = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = std::max(after + 1, 0); r < topLevelItemCount(); ++r) {
        if (topLevelItem(r)->text(0).compare(wanted, sensitivity) == 0) return r;
    }
    return -1;
}

void CQelListCtl::Sort(int column, bool ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    SortNow();
}

void CQelListCtl::RepeatLastSort() {
    if (m_sortColumn >= 0) SortNow();
}

void CQelListCtl::SortNow() {
    const int column = m_sortColumn;
    if (column < 0 || column >= std::max(1, columnCount())) return;
    // Take the rows out, order them and put them back, keeping the selection and current row.
    QTreeWidgetItem* current = currentItem();
    std::vector<QTreeWidgetItem*> selected;
    for (QTreeWidgetItem* item : selectedItems()) selected.push_back(item);
    const QSignalBlocker blocker(this);
    // All rows out and back in one step each: row by row would cost the model a signal per row.
    // Each row's text is read once, not at every comparison.
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    std::vector<std::pair<QString, QTreeWidgetItem*>> keyed;
    keyed.reserve(static_cast<std::size_t>(rows.size()));
    for (QTreeWidgetItem* item : rows) keyed.emplace_back(item->text(column), item);
    const bool ascending = m_sortAscending;
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        int order = a.first.compare(b.first, Qt::CaseInsensitive);
        if (order == 0) order = a.first.localeAwareCompare(b.first);
        return ascending ? order < 0 : order > 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[static_cast<qsizetype>(i)] = keyed[i].second;
    addTopLevelItems(rows);
    if (current != nullptr) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected) item->setSelected(true);
}

void CQelListCtl::ResizeColumn(int column, bool fitContents, bool growOnly) {
    if (!fitContents) return;
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? columnCount() - 1 : std::min(column, columnCount() - 1);
    for (int c = first; c <= last; ++c) {
        const int before = columnWidth(c);
        resizeColumnToContents(c);
        const int title = header()->fontMetrics().horizontalAdvance(headerItem()->text(c)) + 24;
        int width = std::max(columnWidth(c), title);
        if (growOnly) width = std::max(width, before);
        setColumnWidth(c, width);
    }
}

bool CQelListCtl::SelectItem(int row, bool select) {
    QTreeWidgetItem* item = Row(row);
    if (item == nullptr) return false;
    if (!select) {
        item->setSelected(false);
        return true;
    }
    if (selectionMode() == QAbstractItemView::SingleSelection) {
        setCurrentItem(item);
    } else {
        setCurrentItem(item, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    item->setSelected(true);
    scrollToItem(item);
    return true;
}

int CQelListCtl::GetNextSel(int after) const {
    for (int r = std::max(after + 1, 0); r < topLevelItemCount(); ++r) {
        if (topLevelItem(r)->isSelected()) return r;
    }
    return -1;
}

CQelListCtl::ItemData CQelListCtl::GetNextSelData(int& row) const {
    row = GetNextSel(row);
    return row >= 0 ? GetItemData(row) : 0;
}

int CQelListCtl::GetSelectedCount() const { return static_cast<int>(selectedItems().size()); }

void CQelListCtl::QelSetFont(const CQelFont& font) { setFont(korva::ui::ToQFont(font)); }

QTreeWidgetItem* CQelListCtl::Row(int row) const {
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

void CQelListCtl::ApplyImage(QTreeWidgetItem* item) const {
    const std::pair<int, bool> key(item->data(0, kImageRole).toInt(), item->data(0, kOverlayRole).toBool());
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        QPixmap image = korva::resources::Image(m_imageList, key.first);
        if (!image.isNull() && key.second) {
            const QPixmap overlay = korva::resources::Overlay(m_overlay);
            if (!overlay.isNull()) {
                QPainter painter(&image);
                painter.drawPixmap(0, 0, overlay);
            }
        }
        it = m_icons.emplace(key, image.isNull() ? QIcon() : QIcon(image)).first;
    }
    item->setIcon(0, it->second);
}
