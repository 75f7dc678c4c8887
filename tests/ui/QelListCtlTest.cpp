// The host list control: rows keep their data and images through sorting, selection walks,
// search, column removal and the two change signals.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "MOXImages.h"
#include "host/ui/QelListCtl.h"

namespace {

// Three columns, rows "b", "A", "c" with data 20, 10, 30.
void Fill(CQelListCtl& list) {
    // Tests the list control alone, without a database. Fill builds the rows that most tests start
    // from, each with image 1. The tests check that sorting, column insertion and deletion and row
    // insertion and deletion carry each row's texts, data, image and selection together. They also
    // check that selection walks return rows in row order and that FindItem compares whole texts.
    // The Qt model behind the control, its two signals and its icons must agree with what the
    // accessor methods report.
    list.InsertColumn(0, u"Name");
    list.InsertColumn(1, u"Workstation");
    list.InsertColumn(2, u"Folder");
    const struct {
        const char16_t* name;
        const char16_t* workstation;
        CQelListCtl::ItemData data;
    } rows[] = {{u"b", u"W2", 20}, {u"A", u"W1", 10}, {u"c", u"W3", 30}};
    for (const auto& row : rows) {
        // Appending at GetItemCount keeps the insertion order, so rows 0 to 2 are b, A, c. The
        // returned index is where the workstation text goes.
        const int index = list.QelInsertItem(list.GetItemCount(), row.name, 1, row.data);
        list.QelSetItem(index, 1, row.workstation);
    }
}

// What the view shows, row by row, against what the list says it holds.
void ExpectViewShowsTheRows(CQelListCtl& list) {
    // Processing pending events lets queued model updates reach the view before its model is read.
    QCoreApplication::processEvents();
    const QAbstractItemModel& model = *list.model();
    // A row count that differs from GetItemCount would make the cell comparisons below index the
    // wrong rows.
    ASSERT_EQ(model.rowCount(), list.GetItemCount());
    for (int r = 0; r < list.GetItemCount(); ++r) {
        for (int c = 0; c < list.GetColumnCount(); ++c)
            EXPECT_EQ(model.index(r, c).data().toString(), QString::fromStdU16String(list.GetItemText(r, c))) << r << c;
    }
}

}  // namespace

TEST(QelListCtlTest, SortingMovesWholeRowsAndRepeatsWithNewRows) {
    CQelListCtl list;
    Fill(list);
    // Row 0 is selected before sorting so the test can see the selection move with its row.
    list.SelectItem(0);  // "b"
    list.Sort(0, true);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), u"A");
    EXPECT_EQ(list.GetItemText(0, 1), u"W1");
    EXPECT_EQ(list.GetItemData(0), 10);
    EXPECT_EQ(list.GetItemData(1), 20);
    // Ascending order is A, b, c, so b and its selection end up at row 1.
    EXPECT_EQ(list.GetNextSel(), 1) << "the selection follows its row";

    // a0 goes in at row 0 out of order. RepeatLastSort reapplies column 0 ascending, and ignoring
    // case A sorts before a0, which sorts before b, so a0 lands at row 1 and keeps its image 2.
    list.QelInsertItem(0, u"a0", 2, 5);
    list.RepeatLastSort();
    EXPECT_EQ(list.GetItemText(1, 0), u"a0");
    EXPECT_EQ(list.GetItemImage(1), 2);

    // In descending order by the second column, W3 of row c comes first.
    list.Sort(1, false);
    EXPECT_EQ(list.GetItemText(0, 1), u"W3");
}

TEST(QelListCtlTest, SelectionWalksInRowOrder) {
    CQelListCtl list;
    Fill(list);
    EXPECT_EQ(list.GetNextSel(), -1);
    int row = -1;
    // With nothing selected, GetNextSelData returns 0 and leaves the row index at -1.
    EXPECT_EQ(list.GetNextSelData(row), 0);
    EXPECT_EQ(row, -1);

    // Multiple selection lets SelectItem add rows to the selection instead of replacing it.
    list.SetMultipleSelect(true);
    list.SelectItem(2);
    list.SelectItem(0);
    EXPECT_EQ(list.GetSelectedCount(), 2);
    row = -1;
    // Rows were selected as 2 and then 0, but the walk returns row 0 with data 20 before row 2
    // with data 30.
    EXPECT_EQ(list.GetNextSelData(row), 20);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(list.GetNextSelData(row), 30);
    EXPECT_EQ(row, 2);
    // After the last selected row, GetNextSel returns -1.
    EXPECT_EQ(list.GetNextSel(row), -1);

    // Back in single selection, selecting row 1 leaves it as the only selected row.
    list.SetMultipleSelect(false);
    list.SelectItem(1);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextSel(), 1);
}

TEST(QelListCtlTest, FindItemComparesTheWholeTextIgnoringCase) {
    CQelListCtl list;
    Fill(list);
    // By default letter case is ignored, so a finds A at row 1.
    EXPECT_EQ(list.FindItem(u"a"), 1);
    // With false as the third argument case counts, and a matches nothing.
    EXPECT_EQ(list.FindItem(u"a", -1, false), -1);
    EXPECT_EQ(list.FindItem(u"A", 1), -1) << "the search starts after the given row";
    EXPECT_EQ(list.FindItem(u"W1"), -1) << "only column 0 is searched";
    // The trailing blank makes the texts differ, because FindItem compares the whole text and not
    // a prefix.
    EXPECT_EQ(list.FindItem(u"c "), -1);
}

TEST(QelListCtlTest, ColumnsInsertedOrDeletedMoveTheCellsBesideThem) {
    CQelListCtl list;
    Fill(list);
    // Giving row 0 a folder cell makes the shift visible when the column before it is removed.
    list.QelSetItem(0, 2, u"spool");
    ASSERT_TRUE(list.DeleteColumn(1));
    EXPECT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 1), u"spool");
    EXPECT_EQ(list.headerItem()->text(1), "Folder");
    // An index past the last column returns false and changes nothing.
    EXPECT_FALSE(list.DeleteColumn(5));

    // InsertColumn returns the new column's index; the new column's cells start empty and the
    // cells to its right move one column on.
    EXPECT_EQ(list.InsertColumn(1, u"Workstation"), 1);
    EXPECT_EQ(list.GetItemText(0, 1), u"");
    EXPECT_EQ(list.GetItemText(0, 2), u"spool");
    EXPECT_EQ(list.InsertColumn(0, u"First"), 0);
    EXPECT_EQ(list.GetItemText(0, 0), u"");
    EXPECT_EQ(list.GetItemText(0, 1), u"b");
    EXPECT_EQ(list.headerItem()->text(1), "Name");
    EXPECT_EQ(list.GetItemData(0), 20) << "a row keeps its data";
}

TEST(QelListCtlTest, SignalsSelectionAndItemChanges) {
    CQelListCtl list;
    Fill(list);
    // The spies are attached after Fill so that only the changes made below are counted.
    QSignalSpy selection(&list, &CQelListCtl::listSelectionChanged);
    QSignalSpy item(&list, &CQelListCtl::listItemChanged);
    list.SelectItem(1);
    EXPECT_EQ(selection.count(), 1);
    // Selecting may emit the item signal more than once, so only its last emission's row argument
    // is checked.
    ASSERT_GE(item.count(), 1);
    EXPECT_EQ(item.last().at(0).toInt(), 1);
    list.QelSetItem(2, 1, u"W9");
    EXPECT_EQ(item.last().at(0).toInt(), 2);
    // QelSetItem returns false for a row or column past the end.
    EXPECT_FALSE(list.QelSetItem(3, 0, u"none"));
    EXPECT_FALSE(list.QelSetItem(0, 3, u"none"));
}

TEST(QelListCtlTest, RowsShowImagesOfTheListWithTheOverlay) {
    CQelListCtl list;
    // The image list and overlay are set before Fill so each row is given its icon as it is
    // inserted.
    list.QelSetImageList(korva::resources::kImageList);
    list.QelSetImageOverlay(korva::resources::kForeignOverlay);
    Fill(list);
    // The icon is rendered at 16 by 16 pixels so it can be compared after the overlay is added.
    const QImage plain = list.topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    EXPECT_FALSE(plain.isNull());
    list.SetItemOverlay(0, true);
    EXPECT_TRUE(list.HasItemOverlay(0));
    EXPECT_NE(list.topLevelItem(0)->icon(0).pixmap(16, 16).toImage(), plain);
    // Every image in the list must load, not only the one the rows use.
    for (int i = 0; i < korva::resources::ImageCount(korva::resources::kImageList); ++i)
        EXPECT_FALSE(korva::resources::Image(korva::resources::kImageList, i).isNull()) << i;
}

TEST(QelListCtlTest, TheViewShowsRowsAddedAndDeletedAroundAFill) {
    CQelListCtl list;
    // The spy watches the model from before Fill, so it counts each insertion the view is told
    // about.
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    Fill(list);
    ExpectViewShowsTheRows(list);
    EXPECT_EQ(inserted.count(), 1) << "a fill reaches the view as one insertion";

    // Rows the view knows beside rows it does not know yet.
    list.QelInsertItem(3, u"d", 1, 40);
    list.QelInsertItem(4, u"e", 1, 50);
    list.QelSetItem(4, 1, u"W5");
    // Inserting at row 1 moves d and e down to rows 4 and 5, so e's W5 is read at row 5.
    list.QelInsertItem(1, u"between", 1, 15);
    EXPECT_EQ(list.GetItemText(5, 1), u"W5");
    EXPECT_TRUE(list.DeleteItem(5));
    // Deleting e at row 5 and then b at row 0 leaves between (15) first and d (40) at row 3.
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemData(0), 15);
    EXPECT_EQ(list.GetItemData(3), 40);
    ExpectViewShowsTheRows(list);

    list.DeleteAllItems();
    ExpectViewShowsTheRows(list);
    // DeleteAllItems removes the rows but keeps all three columns.
    EXPECT_EQ(list.GetColumnCount(), 3);
}

TEST(QelListCtlTest, SortingIgnoresLetterCaseInBothDirections) {
    CQelListCtl list;
    list.InsertColumn(0, u"Name");
    for (const char16_t* name : {u"b", u"C", u"a", u"\u00c9mile", u"\u00e9mil"}) list.QelInsertItem(list.GetItemCount(), name);
    // Ignoring case gives a, b, C; émil is a prefix of Émile, so it sorts first.
    list.Sort(0, true);
    const std::u16string ascending[] = {u"a", u"b", u"C", u"\u00e9mil", u"\u00c9mile"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(list.GetItemText(r, 0), ascending[r]) << r;
    list.Sort(0, false);
    // The descending order is the ascending order exactly reversed.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(list.GetItemText(r, 0), ascending[4 - r]) << r;
    ExpectViewShowsTheRows(list);
}

TEST(QelListCtlTest, ColumnsFitTheirWidestTextAmongManyRows) {
    CQelListCtl list;
    list.InsertColumn(0, u"N");
    list.InsertColumn(1, u"Second");
    // Each of the 200 texts is WW followed by 0 to 6 letters i, so WWiiiiii is the widest after
    // row 100 is changed.
    for (int i = 0; i < 200; ++i) list.QelInsertItem(i, u"WW" + std::u16string(static_cast<std::size_t>(i % 7), u'i'));
    const std::u16string longest = u"a rather long name in the middle";
    list.QelSetItem(100, 0, longest);
    // The width is measured with the list's own font so it can be compared with columnWidth.
    const int longestWidth = list.fontMetrics().horizontalAdvance(QString::fromStdU16String(longest));

    list.ResizeColumn(0);
    EXPECT_GE(list.columnWidth(0), longestWidth);
    // The column must fit the text, with no more than 40 pixels of margin.
    EXPECT_LT(list.columnWidth(0), longestWidth + 40);

    list.DeleteItem(100);
    // Row 100 is deleted first, so the longest text is gone by the time this resize runs.
    list.ResizeColumn(0, true, true);
    EXPECT_GE(list.columnWidth(0), longestWidth) << "growing only keeps the wider column";
    list.ResizeColumn(0);
    EXPECT_LT(list.columnWidth(0), longestWidth) << "fitting narrows it to the texts left";
    // The plain fit still leaves room for WWiiiiii, the widest text remaining.
    EXPECT_GE(list.columnWidth(0), list.fontMetrics().horizontalAdvance("WWiiiiii"));
}

TEST(QelListCtlTest, SelectedRangesAreWalkedAndCountedRowByRow) {
    CQelListCtl list;
    Fill(list);
    list.QelInsertItem(3, u"d", 1, 40);
    list.QelInsertItem(4, u"e", 1, 50);
    list.SetMultipleSelect(true);
    list.SelectItem(0);
    const auto range = [&](int top, int bottom) {
        return QItemSelection(list.model()->index(top, 0), list.model()->index(bottom, 2));
    };
    // The two ranges span all three columns and share row 3, which is counted once: rows 0, 2, 3
    // and 4 make four.
    list.selectionModel()->select(range(2, 3), QItemSelectionModel::Select);
    list.selectionModel()->select(range(3, 4), QItemSelectionModel::Select);
    EXPECT_EQ(list.GetSelectedCount(), 4);
    const int walk[] = {0, 2, 3, 4, -1};
    int row = -1;
    // Each call passes back the row found last, so the walk visits the rows in order and ends at
    // -1.
    for (const int expected : walk) EXPECT_EQ(row = list.GetNextSel(row), expected);
}
