/*
 * Implements a list control over a table model whose rows hold texts, a data value, an image index
 * and an overlay flag. The control checks row and column numbers and edits the model, and the
 * model signals the change to attached views. Rows appended at the end are held back and announced
 * in one insertion, so anything that needs a real index first announces them (IndexOf). Sorting
 * builds case-folded keys, orders row positions and hands that permutation to the model, which
 * moves the rows and keeps selection and current row on them. Refill chains clearing, filling,
 * sorting, selecting the first row and fitting the columns.
 */
#include "host/ui/QelListCtl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "MOXImages.h"
#include "MOXResources.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"

using korva::ui::FromQString;
using korva::ui::ToQString;

// The rows of one list control as plain values. Rows appended in a run are held back from the
// views (rowCount does not count them yet) until Announce tells them of all at once: one
// insertion for a whole fill instead of one per row.
class CQelListModel final : public QAbstractTableModel {
public:
    // Insertion gives a row one text per cell (Cells()), and the column edits resize every row
    // back to that count.
    struct Row {
        std::vector<QString> texts;  // one per column, at least one
        CQelListCtl::ItemData data = 0;
        int image = -1;
        bool overlay = false;
    };

    explicit CQelListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Only announced rows are counted, so a view never asks for a row it was not told of; Count
    // gives the real size.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_announced; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : Columns();
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_announced) return {};
        const Row& row = At(index.row());
        if (role == Qt::DisplayRole) return Text(row, index.column());
        // Only column 0 carries the icon; a row whose image does not load gives no decoration.
        if (role == Qt::DecorationRole && index.column() == 0) {
            const QIcon icon = Icon(row);
            if (!icon.isNull()) return icon;
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= Columns()) return {};
        if (role == Qt::DisplayRole) return m_titles[static_cast<std::size_t>(section)];
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_alignments[static_cast<std::size_t>(section)]);
        return {};
    }

    int Count() const { return static_cast<int>(m_rows.size()); }
    int Columns() const { return static_cast<int>(m_titles.size()); }
    // The cells a row has: a list without columns still keeps the text of column 0.
    int Cells() const { return std::max(1, Columns()); }
    QString Title(int column) const {
        return column >= 0 && column < Columns() ? m_titles[static_cast<std::size_t>(column)] : QString();
    }
    const Row& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    Row& At(int row) { return m_rows[static_cast<std::size_t>(row)]; }
    // A column the row lacks yields a shared static empty string, so every caller can hold a
    // reference rather than a copy.
    static const QString& Text(const Row& row, int column) {
        static const QString none;
        return column >= 0 && column < static_cast<int>(row.texts.size()) ? row.texts[static_cast<std::size_t>(column)]
                                                                           : none;
    }

    // Tells the views of the rows appended since the last time.
    void Announce() {
        // With nothing pending no insertion is signalled at all, so repeated calls, including a
        // queued one that arrives late, cost nothing.
        if (m_announced == Count()) return;
        // Example: with 3 rows announced and 5 held, the views hear of rows 3 to 4 and m_announced
        // becomes 5.
        beginInsertRows({}, m_announced, Count() - 1);
        m_announced = Count();
        endInsertRows();
    }

    void Insert(int row, Row value) {
        if (row == Count()) {
            // The first row of a run: the views hear of the run when control is back in the event
            // loop, unless the list needs them to know earlier.
            if (m_announced == Count())
                QMetaObject::invokeMethod(this, [this] { Announce(); }, Qt::QueuedConnection);
            // Stored but not counted by rowCount yet; the check above runs before the push, so a
            // run of appends queues only one Announce.
            m_rows.push_back(std::move(value));
            return;
        }
        // Held rows are announced first, so a middle position is reckoned among rows the views
        // already know.
        Announce();
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, std::move(value));
        // The inserted row is announced at once, so the count of held rows stays as it was.
        ++m_announced;
        endInsertRows();
    }

    void Remove(int first, int last) {
        // Only the announced part of the range is signalled; held rows at the tail are dropped
        // silently. Example: 10 rows, 8 announced, removing 6 to 9 signals 6 to 7, and m_announced
        // drops by 2 to 6.
        const int lastAnnounced = std::min(last, m_announced - 1);
        if (first <= lastAnnounced) beginRemoveRows({}, first, lastAnnounced);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        if (first <= lastAnnounced) {
            m_announced -= lastAnnounced - first + 1;
            endRemoveRows();
        }
    }

    // Tells the views that cells of `row` changed (nothing while they do not know the row yet).
    void Changed(int row, int firstColumn, int lastColumn) {
        if (row < m_announced) emit dataChanged(index(row, firstColumn), index(row, lastColumn));
    }

    void InsertColumn(int column, const QString& title, Qt::Alignment alignment) {
        // Held rows are announced first, so the column signals go out while the views know every
        // row.
        Announce();
        beginInsertColumns({}, column, column);
        m_titles.insert(m_titles.begin() + column, title);
        m_alignments.insert(m_alignments.begin() + column, alignment);
        for (Row& row : m_rows) {
            // The blank cell goes at `column`, or at the end of a shorter row, and resize then
            // sets each row to Cells(). Example: inserting at 1 in a two-column list turns a, b
            // into a, blank, b.
            row.texts.insert(row.texts.begin() + std::min<std::ptrdiff_t>(column, std::ssize(row.texts)), QString());
            row.texts.resize(static_cast<std::size_t>(Cells()));
        }
        endInsertColumns();
    }

    void DeleteColumn(int column) {
        Announce();
        beginRemoveColumns({}, column, column);
        m_titles.erase(m_titles.begin() + column);
        m_alignments.erase(m_alignments.begin() + column);
        for (Row& row : m_rows) {
            // resize keeps every row at Cells(), which is at least one cell even when the last
            // column goes.
            if (column < std::ssize(row.texts)) row.texts.erase(row.texts.begin() + column);
            row.texts.resize(static_cast<std::size_t>(Cells()));
        }
        endRemoveColumns();
    }

    void SetImages(std::uint32_t imageList, std::uint32_t overlay) {
        m_imageList = imageList;
        m_overlay = overlay;
        // Cached icons were drawn from the old images, so they are dropped; only column 0 of
        // announced rows is repainted, for decoration only.
        m_icons.clear();
        if (m_announced > 0) emit dataChanged(index(0, 0), index(m_announced - 1, 0), {Qt::DecorationRole});
    }
    std::uint32_t ImageList() const { return m_imageList; }
    std::uint32_t Overlay() const { return m_overlay; }

    // The row's image with the overlay drawn over it when the row has one.
    QIcon Icon(const Row& row) const {
        const std::pair<int, bool> key(row.image, row.overlay);
        auto it = m_icons.find(key);
        if (it == m_icons.end()) {
            QPixmap image = korva::resources::Image(m_imageList, key.first);
            // The overlay is drawn only onto an image that loaded, at its top-left corner.
            if (!image.isNull() && key.second) {
                const QPixmap overlay = korva::resources::Overlay(m_overlay);
                if (!overlay.isNull()) {
                    QPainter painter(&image);
                    painter.drawPixmap(0, 0, overlay);
                }
            }
            // An image that fails to load is cached as a null icon too, so it is not looked up
            // again on each paint.
            it = m_icons.emplace(key, image.isNull() ? QIcon() : QIcon(image)).first;
        }
        return it->second;
    }

    // Puts the rows in the order `order` (new position -> old position); selection and current row
    // follow their rows.
    void Reorder(const std::vector<int>& order) {
        // Held rows are announced first; `order` must then list each position 0 to Count()-1
        // exactly once.
        Announce();
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Example: order 2, 0, 1 puts old row 2 first; newPosition becomes 1, 2, 0, so a selection
        // on old row 0 moves to row 1.
        std::vector<int> newPosition(order.size());
        std::vector<Row> rows;
        rows.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            newPosition[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
            rows.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
        }
        m_rows = std::move(rows);
        // Persistent indexes, the selection and the current item among them, are moved from old
        // row to new, keeping their column.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& old : from)
            to.append(index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    std::vector<Row> m_rows;
    // How many leading rows the views know of; Insert and Remove keep it at or below the number of
    // rows.
    int m_announced = 0;
    std::vector<QString> m_titles;
    std::vector<Qt::Alignment> m_alignments;
    // 0 stands for no image list; FitWidth then leaves room for no icon.
    std::uint32_t m_imageList = 0;
    std::uint32_t m_overlay = 0;
    // The icons drawn so far, by image and overlay: rows share them, so a long list draws each once.
    mutable std::map<std::pair<int, bool>, QIcon> m_icons;
};

namespace {

// Format 1 right-aligns and 2 centres a column's title; any other value aligns it left, each
// vertically centred.
Qt::Alignment ToAlignment(int format) {
    switch (format) {
        case 1: return Qt::AlignRight | Qt::AlignVCenter;
        case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The text with each character case-folded on its own, as QString::compare folds when it ignores
// case: comparing folded keys code unit by code unit orders as that comparison does.
QString FoldCase(const QString& text) {
    QString folded = text;
    QChar* chars = folded.data();
    const qsizetype size = folded.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A surrogate pair folds as one code point; a fold that would leave the supplementary
        // planes is not written back, so the string keeps its length.
        if (chars[i].isHighSurrogate() && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::toCaseFolded(QChar::surrogateToUcs4(chars[i], chars[i + 1]));
            if (QChar::requiresSurrogates(code)) {
                chars[i] = QChar(QChar::highSurrogate(code));
                chars[i + 1] = QChar(QChar::lowSurrogate(code));
            }
            ++i;
        } else {
            // A single code unit, a lone surrogate included, folds by itself.
            chars[i] = chars[i].toCaseFolded();
        }
    }
    return folded;
}

// How many of a column's widest-looking texts are measured exactly.
constexpr std::size_t kMeasuredTexts = 16;

}  // namespace

QString CQelListCtl::ItemView::text(int column) const {
    // A negative row reads the header, the column's titles; a row past the end reads as empty
    // text.
    if (m_row < 0) return m_model->Title(column);
    return m_row < m_model->Count() ? CQelListModel::Text(m_model->At(m_row), column) : QString();
}

QIcon CQelListCtl::ItemView::icon(int column) const {
    // Only column 0 of an existing row has an icon.
    return m_row >= 0 && m_row < m_model->Count() && column == 0 ? m_model->Icon(m_model->At(m_row)) : QIcon();
}

// The model is a child of the control, so Qt deletes it with the control.
CQelListCtl::CQelListCtl(QWidget* parent) : QTreeView(parent), m_model(new CQelListModel(this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    // A click on a column title sorts by it; a second click reverses the order.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Example: a first click on column 2 sorts it ascending, a second descending; a click on
        // another column starts ascending again.
        Sort(column, column == m_sortColumn ? !m_sortAscending : true);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit listSelectionChanged(); });
    // The current row is reported as -1 when there is none.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit listItemChanged(current.isValid() ? current.row() : -1); });
}

int CQelListCtl::GetColumnCount() const { return m_model->Columns(); }
int CQelListCtl::GetItemCount() const { return m_model->Count(); }

int CQelListCtl::InsertColumn(int index, const std::u16string& title, int format, int width, int /*subItem*/) {
    // An out-of-range index is clamped, so -1 inserts first and any large value appends; the
    // position used is returned.
    index = std::clamp(index, 0, GetColumnCount());
    m_model->InsertColumn(index, ToQString(title), ToAlignment(format));
    setColumnWidth(index, width);
    return index;
}

bool CQelListCtl::DeleteColumn(int index) {
    if (index < 0 || index >= GetColumnCount()) return false;
    m_model->DeleteColumn(index);
    return true;
}

void CQelListCtl::QelSetImageList(std::uint32_t listId, int /*type*/) {
    // Icons show at 16 by 16 pixels; the overlay set earlier stays.
    setIconSize(QSize(16, 16));
    m_model->SetImages(listId, m_model->Overlay());
}

void CQelListCtl::QelSetImageOverlay(std::uint32_t overlayId) { m_model->SetImages(m_model->ImageList(), overlayId); }

void CQelListCtl::SetMultipleSelect(bool multiple, bool toggleOnClick) {
    // Single selection unless `multiple`; with it, a click toggles a row when toggleOnClick,
    // otherwise a click replaces the selection and modifier keys extend it.
    setSelectionMode(!multiple       ? QAbstractItemView::SingleSelection
                     : toggleOnClick ? QAbstractItemView::MultiSelection
                                     : QAbstractItemView::ExtendedSelection);
}

int CQelListCtl::QelInsertItem(int row, const std::u16string& text, int image, ItemData data) {
    // The new row has one blank text per cell, `text` in column 0 and no overlay.
    CQelListModel::Row value{std::vector<QString>(static_cast<std::size_t>(m_model->Cells())), data, image, false};
    value.texts[0] = ToQString(text);
    // A row past the end appends, which takes the model's held-back path.
    row = std::clamp(row, 0, GetItemCount());
    m_model->Insert(row, std::move(value));
    return row;
}

bool CQelListCtl::QelSetItem(int row, int column, const std::u16string& text) {
    // The limit is Cells(), so column 0 can be written even in a list without columns.
    if (!HasRow(row) || column < 0 || column >= m_model->Cells()) return false;
    m_model->At(row).texts[static_cast<std::size_t>(column)] = ToQString(text);
    m_model->Changed(row, column, column);
    // Emitted for every accepted text change, also for rows the views have not been told of yet.
    emit listItemChanged(row);
    return true;
}

bool CQelListCtl::QelSetItem(int row, int column, const std::u16string& text, ItemData data, int image) {
    if (!HasRow(row)) return false;
    CQelListModel::Row& value = m_model->At(row);
    // Data and image are stored before the column is checked, so they change even when the text
    // write below returns false.
    value.data = data;
    value.image = image;
    m_model->Changed(row, 0, 0);
    return QelSetItem(row, column, text);
}

void CQelListCtl::SetItemOverlay(int row, bool overlay) {
    if (!HasRow(row)) return;
    m_model->At(row).overlay = overlay;
    // Only column 0 is repainted; Icon draws the overlay over the row's image.
    m_model->Changed(row, 0, 0);
}

bool CQelListCtl::DeleteItem(int row) {
    if (!HasRow(row)) return false;
    m_model->Remove(row, row);
    return true;
}

void CQelListCtl::DeleteAllItems() {
    // Rows removed rather than the model reset: a reset would also reset the widths of the columns.
    if (GetItemCount() > 0) m_model->Remove(0, GetItemCount() - 1);
}

std::u16string CQelListCtl::GetItemText(int row, int column) const {
    return HasRow(row) ? FromQString(CQelListModel::Text(m_model->At(row), column)) : std::u16string();
}

// A missing row answers 0 here and -1 for its image, the same as a row holding those values.
CQelListCtl::ItemData CQelListCtl::GetItemData(int row) const { return HasRow(row) ? m_model->At(row).data : 0; }

int CQelListCtl::GetItemImage(int row) const { return HasRow(row) ? m_model->At(row).image : -1; }

bool CQelListCtl::HasItemOverlay(int row) const { return HasRow(row) && m_model->At(row).overlay; }

int CQelListCtl::FindItem(const std::u16string& text, int after, bool ignoreCase) const {
    const QString wanted = ToQString(text);
    const Qt::CaseSensitivity sensitivity = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The search starts after `after`, so -1 searches from the top; only the whole text of column
    // 0 is compared.
    for (int r = std::max(after + 1, 0); r < GetItemCount(); ++r) {
        if (m_model->At(r).texts[0].compare(wanted, sensitivity) == 0) return r;
    }
    return -1;
}

void CQelListCtl::SetupRecordList(std::initializer_list<std::uint32_t> columnTitleIds) {
    // A single-select list with the resource image list and overlay, then one left-aligned
    // 150-pixel column per title, in the order given.
    SetMultipleSelect(false);
    QelSetImageList(korva::resources::kImageList, 0);
    QelSetImageOverlay(korva::resources::kForeignOverlay);
    int column = 0;
    for (const std::uint32_t titleId : columnTitleIds) {
        InsertColumn(column, korva::resources::LoadString(titleId), 0, 150, column);
        ++column;
    }
}

void CQelListCtl::Refill(const std::function<void()>& addRows) {
    {
        // The control's own signals are blocked while filling, so no listItemChanged or
        // listSelectionChanged reaches listeners row by row.
        const QSignalBlocker quiet(this);
        // Painted once when filled, also when `addRows` throws.
        struct UpdatesOff {
            QWidget* widget;
            explicit UpdatesOff(QWidget* w) : widget(w) { widget->setUpdatesEnabled(false); }
            ~UpdatesOff() { widget->setUpdatesEnabled(true); }
        } updatesOff(this);
        DeleteAllItems();
        addRows();
        // Always column 0 ascending, replacing any column sort chosen by a click.
        Sort(0, true);
    }
    // Selection and column fitting run after the blocker ends, so listeners hear of the first row
    // selected; an empty list selects nothing.
    SelectItem(0);
    ResizeColumn(-1, true, false);
}

void CQelListCtl::Sort(int column, bool ascending) {
    // Kept so RepeatLastSort and the header's toggle reuse the column and direction.
    m_sortColumn = column;
    m_sortAscending = ascending;
    SortNow();
}

void CQelListCtl::RepeatLastSort() {
    // Nothing happens while the sort column is negative.
    if (m_sortColumn >= 0) SortNow();
}

void CQelListCtl::SortNow() {
    const int column = m_sortColumn;
    // Cells() is at least 1, so column 0 can be sorted even without columns; a larger column
    // leaves the order alone.
    if (column < 0 || column >= m_model->Cells()) return;
    const QSignalBlocker blocker(this);
    // Letter case ignored, then as the locale orders. Each row's text is folded once, so most
    // comparisons are plain comparisons of the folded keys.
    std::vector<QString> keys;
    keys.reserve(static_cast<std::size_t>(GetItemCount()));
    for (int r = 0; r < GetItemCount(); ++r) keys.push_back(FoldCase(CQelListModel::Text(m_model->At(r), column)));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = m_sortAscending;
    // The stable sort keeps rows that tie on both keys in their current order. Example: b and B
    // fold alike, so the locale decides between them, while a and B are ordered by the folded keys
    // alone.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int result = keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
        if (result == 0) {
            result = CQelListModel::Text(m_model->At(a), column)
                         .localeAwareCompare(CQelListModel::Text(m_model->At(b), column));
        }
        // Descending flips the test instead of reversing the result, so ties keep their order in
        // both directions.
        return ascending ? result < 0 : result > 0;
    });
    m_model->Reorder(order);
}

void CQelListCtl::ResizeColumn(int column, bool fitContents, bool growOnly) {
    if (!fitContents) return;
    // A negative column fits every column; a column past the last fits none, and fitContents false
    // changes nothing.
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? GetColumnCount() - 1 : std::min(column, GetColumnCount() - 1);
    for (int c = first; c <= last; ++c) {
        // The title needs its text plus 24 pixels; the column takes the wider of that and the
        // fitted text, and growOnly never narrows it.
        const int title = header()->fontMetrics().horizontalAdvance(m_model->Title(c)) + 24;
        int width = std::max(FitWidth(c), title);
        if (growOnly) width = std::max(width, columnWidth(c));
        setColumnWidth(c, width);
    }
}

int CQelListCtl::FitWidth(int column) const {
    // Shaping every text of a long list costs more than reading it. A sum of character advances
    // (kerning left out) finds the widest-looking texts, and only those are measured exactly.
    const QFontMetrics metrics = fontMetrics();
    // One slot per UTF-16 code unit, so each distinct unit's advance is asked for once per call.
    std::vector<int> advances(0x10000, -1);  // by UTF-16 code unit; -1 not measured yet
    std::vector<std::pair<int, int>> estimates;  // estimated width, row
    estimates.reserve(static_cast<std::size_t>(GetItemCount()));
    for (int r = 0; r < GetItemCount(); ++r) {
        int estimate = 0;
        for (const QChar c : CQelListModel::Text(m_model->At(r), column)) {
            int& advance = advances[c.unicode()];
            if (advance < 0) advance = metrics.horizontalAdvance(c);
            estimate += advance;
        }
        estimates.emplace_back(estimate, r);
    }
    // Example: of 1000 rows only the 16 with the highest estimates are measured exactly; with 5
    // rows all 5 are.
    const std::size_t measured = std::min(kMeasuredTexts, estimates.size());
    std::partial_sort(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(measured), estimates.end(),
                      std::greater<>());
    int text = 0;
    for (std::size_t i = 0; i < measured; ++i)
        text = std::max(text, metrics.horizontalAdvance(CQelListModel::Text(m_model->At(estimates[i].second), column)));
    // The margins the item delegate draws around a text, and the image before it in column 0.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    int width = text + margin;
    // The icon and a second margin are added only in column 0, and only while an image list is
    // set.
    if (column == 0 && m_model->ImageList() != 0) width += iconSize().width() + margin;
    return width;
}

bool CQelListCtl::SelectItem(int row, bool select) {
    if (!HasRow(row)) return false;
    const QModelIndex index = IndexOf(row);
    const QItemSelectionModel::SelectionFlags rowFlag = QItemSelectionModel::Rows;
    if (!select) {
        // Deselecting leaves the current row where it is.
        selectionModel()->select(index, QItemSelectionModel::Deselect | rowFlag);
        return true;
    }
    // In single selection setCurrentIndex replaces the selection with this row; in the other modes
    // the row is added and made current, keeping the rest selected.
    if (selectionMode() == QAbstractItemView::SingleSelection) {
        setCurrentIndex(index);
    } else {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | rowFlag);
    }
    selectionModel()->select(index, QItemSelectionModel::Select | rowFlag);
    scrollTo(index);
    return true;
}

int CQelListCtl::GetNextSel(int after) const {
    // Straight from the selected ranges: a walk over every row would ask each of them.
    int next = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        // Only ranges that begin in column 0 count; with whole-row selection every selected row
        // lies in one.
        if (range.left() > 0) continue;
        // Example: ranges 2 to 4 and 7 to 9 give 4 after row 3; after row 4 the first range has
        // nothing left, so 7.
        const int candidate = std::max(range.top(), after + 1);
        if (candidate <= range.bottom() && (next < 0 || candidate < next)) next = candidate;
    }
    return next;
}

CQelListCtl::ItemData CQelListCtl::GetNextSelData(int& row) const {
    // `row` is a cursor: start it at -1; each call moves it to the next selected row, or -1 with
    // data 0 when none is left.
    row = GetNextSel(row);
    return row >= 0 ? GetItemData(row) : 0;
}

CQelListCtl::ItemData CQelListCtl::GetSelectedData() const {
    // The first selected row's data, or 0 when nothing is selected.
    int row = -1;
    return GetNextSelData(row);
}

int CQelListCtl::GetSelectedCount() const {
    // The selected ranges may overlap: count the rows of their union.
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.left() == 0) runs.emplace_back(range.top(), range.bottom());
    }
    std::sort(runs.begin(), runs.end());
    int count = 0;
    int counted = -1;  // the last row counted
    for (const auto& [top, bottom] : runs) {
        // Example: runs 1 to 3 and 2 to 5 count 3 rows, then only rows 4 to 5 of the second, 5 in
        // all.
        if (bottom > counted) count += bottom - std::max(top, counted + 1) + 1;
        counted = std::max(counted, bottom);
    }
    return count;
}

void CQelListCtl::QelSetFont(const CQelFont& font) { setFont(korva::ui::ToQFont(font)); }

CQelListCtl::ItemView CQelListCtl::topLevelItem(int row) const { return ItemView(*m_model, row); }

// Row -1 reads the column titles, as ItemView::text does for a negative row.
CQelListCtl::ItemView CQelListCtl::headerItem() const { return ItemView(*m_model, -1); }

QModelIndex CQelListCtl::IndexOf(int row) const {
    // Held rows are announced first: the model gives an invalid index for a row beyond rowCount,
    // and the views must know a row before it is selected or scrolled to.
    m_model->Announce();
    return m_model->index(row, 0);
}
