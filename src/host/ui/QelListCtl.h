#pragma once
// The host's list control: a report list with titled columns, one row per item, item data per
// row (an identifier or key), images from an image list with an optional overlay, single or
// multiple selection, and sorting by column text.
//
// Rows are addressed by their index in display order (0 at the top), as on the original
// platform; sorting moves rows with their texts, images and data. The list tells its owner:
// listItemChanged (the original's window message 6046) when the current row changes or code changes
// a row, listSelectionChanged (6047) when the set of selected rows changes. Code that fills many rows
// blocks them with QSignalBlocker and selects a row afterwards.
//
// A site may have tens of thousands of rows, so the rows are plain values in a table model shown
// by a tree view with uniform row heights: no object per row, sorting over keys computed once per
// sort, column widths measured from font metrics. Rows appended in a run reach the view as one
// insertion, when the list is next asked to select, sort or change its columns, or when control
// returns to the event loop.

#include <QIcon>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

struct CQelFont;
class CQelListModel;

class CQelListCtl : public QTreeView {
    Q_OBJECT
public:
    using ItemData = std::int64_t;

    // A read-only look at one row's cells (or, from headerItem, at the column titles), with the
    // accessors of an item of an item view: `list.topLevelItem(0)->text(1)`.
    class ItemView {
    public:
        ItemView(const CQelListModel& model, int row) : m_model(&model), m_row(row) {}
        QString text(int column) const;
        QIcon icon(int column) const;
        const ItemView* operator->() const { return this; }

    private:
        const CQelListModel* m_model;
        int m_row;  // -1: the titles; past the last row: no texts
    };

    explicit CQelListCtl(QWidget* parent = nullptr);

    // Adds a column at `index` titled `title`, `width` pixels wide; `format` 0 aligns left, 1
    // right, 2 centred. `subItem` is the column's own number (the index; kept for the original's
    // signature). Returns the index.
    int InsertColumn(int index, const std::u16string& title, int format = 0, int width = 150, int subItem = -1);
    // Removes a column with its texts; false when there is no such column.
    bool DeleteColumn(int index);
    int GetColumnCount() const;

    // The images of the rows: image list `listId` of the resource library (27389).
    void QelSetImageList(std::uint32_t listId, int type = 0);
    // The overlay that SetItemOverlay draws over a row's image (10061).
    void QelSetImageOverlay(std::uint32_t overlayId);
    // Single (false) or multiple selection; with `toggleOnClick` a click adds or removes a row
    // instead of selecting only it.
    void SetMultipleSelect(bool multiple, bool toggleOnClick = false);
    // The set-up of a list of records: single selection, the library's images with the overlay
    // that marks another installation's records, and a column for each title string.
    void SetupRecordList(std::initializer_list<std::uint32_t> columnTitleIds);

    // Inserts a row before `row` (at the end when `row` is past it) with the text of column 0,
    // image `image` of the image list (-1 none) and the item data; returns the row's index.
    int QelInsertItem(int row, const std::u16string& text, int image = -1, ItemData data = 0);
    // Sets the text of one cell; false when the row or column does not exist.
    bool QelSetItem(int row, int column, const std::u16string& text);
    // Sets the text of one cell, the row's item data and its image.
    bool QelSetItem(int row, int column, const std::u16string& text, ItemData data, int image);
    // Draws the overlay over the row's image, or removes it.
    void SetItemOverlay(int row, bool overlay);
    bool DeleteItem(int row);
    void DeleteAllItems();

    int GetItemCount() const;
    std::u16string GetItemText(int row, int column) const;
    ItemData GetItemData(int row) const;
    int GetItemImage(int row) const;
    bool HasItemOverlay(int row) const;
    // The first row after `after` whose column-0 text is `text` (ignoring letter case when
    // `ignoreCase`), or -1. `after` -1 searches from the top.
    int FindItem(const std::u16string& text, int after = -1, bool ignoreCase = true) const;

    // Sorts the rows by the texts of `column` (letter case ignored, then as the locale orders).
    void Sort(int column = 0, bool ascending = true);
    // Sorts again as last time (after rows were added or changed); nothing before a first Sort.
    void RepeatLastSort();
    // Fits the width of `column` (-1 every column) to its texts and title when `fitContents`;
    // with `growOnly` a column never becomes narrower than it is.
    void ResizeColumn(int column = -1, bool fitContents = true, bool growOnly = false);
    // Fills the list anew: clears it, lets `addRows` add the rows (signalling no row on its
    // own), sorts by the first column, selects the first row and fits the columns.
    void Refill(const std::function<void()>& addRows);

    // Selects the row (and makes it current and visible), or deselects it. With single
    // selection, selecting a row deselects the others. False when there is no such row.
    bool SelectItem(int row, bool select = true);
    // The first selected row after `after` (-1: from the top), or -1 when there is none.
    int GetNextSel(int after = -1) const;
    // The item data of the first selected row after `row`, and `row` moved onto it (-1 and data
    // 0 when there is none): `for (int r = -1; ...; ) data = GetNextSelData(r)`.
    ItemData GetNextSelData(int& row) const;
    // The item data of the first selected row; 0 when no row is selected.
    ItemData GetSelectedData() const;
    int GetSelectedCount() const;

    void QelSetFont(const CQelFont& font);

    ItemView topLevelItem(int row) const;
    ItemView headerItem() const;

signals:
    void listItemChanged(int row);   // 6046
    void listSelectionChanged();   // 6047

private:
    bool HasRow(int row) const { return row >= 0 && row < GetItemCount(); }
    QModelIndex IndexOf(int row) const;
    void SortNow();
    int FitWidth(int column) const;

    CQelListModel* m_model;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};
