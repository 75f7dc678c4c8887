// The host list control: rows keep their data and images through sorting, selection walks,
// search, column removal and the two change signals.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MOXImages.h"
#include "host/ui/QelListCtl.h"

namespace {

// Three columns, rows "b", "A", "c" with data 20, 10, 30.
void Fill(CQelListCtl& list) {
    list.InsertColumn(0, u"Name");
    list.InsertColumn(1, u"Workstation");
    list.InsertColumn(2, u"Folder");
    const struct {
        const char16_t* name;
        const char16_t* workstation;
        CQelListCtl::ItemData data;
    } rows[] = {{u"b", u"W2", 20}, {u"A", u"W1", 10}, {u"c", u"W3", 30}};
    for (const auto& row : rows) {
        const int index = list.QelInsertItem(list.GetItemCount(), row.name, 1, row.data);
        list.QelSetItem(index, 1, row.workstation);
    }
}

}  // namespace

TEST(QelListCtlTest, SortingMovesWholeRowsAndRepeatsWithNewRows) {
    CQelListCtl list;
    Fill(list);
    list.SelectItem(0);  // "b"
    list.Sort(0, true);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), u"A");
    EXPECT_EQ(list.GetItemText(0, 1), u"W1");
    EXPECT_EQ(list.GetItemData(0), 10);
    EXPECT_EQ(list.GetItemData(1), 20);
    EXPECT_EQ(list.GetNextSel(), 1) << "the selection follows its row";

    list.QelInsertItem(0, u"a0", 2, 5);
    list.RepeatLastSort();
    EXPECT_EQ(list.GetItemText(1, 0), u"a0");
    EXPECT_EQ(list.GetItemImage(1), 2);

    list.Sort(1, false);
    EXPECT_EQ(list.GetItemText(0, 1), u"W3");
}

TEST(QelListCtlTest, SelectionWalksInRowOrder) {
    CQelListCtl list;
    Fill(list);
    EXPECT_EQ(list.GetNextSel(), -1);
    int row = -1;
    EXPECT_EQ(list.GetNextSelData(row), 0);
    EXPECT_EQ(row, -1);

    list.SetMultipleSelect(true);
    list.SelectItem(2);
    list.SelectItem(0);
    EXPECT_EQ(list.GetSelectedCount(), 2);
    row = -1;
    EXPECT_EQ(list.GetNextSelData(row), 20);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(list.GetNextSelData(row), 30);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(list.GetNextSel(row), -1);

    list.SetMultipleSelect(false);
    list.SelectItem(1);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetNextSel(), 1);
}

TEST(QelListCtlTest, FindItemComparesTheWholeTextIgnoringCase) {
    CQelListCtl list;
    Fill(list);
    EXPECT_EQ(list.FindItem(u"a"), 1);
    EXPECT_EQ(list.FindItem(u"a", -1, false), -1);
    EXPECT_EQ(list.FindItem(u"A", 1), -1) << "the search starts after the given row";
    EXPECT_EQ(list.FindItem(u"W1"), -1) << "only column 0 is searched";
    EXPECT_EQ(list.FindItem(u"c "), -1);
}

TEST(QelListCtlTest, ColumnsInsertedOrDeletedMoveTheCellsBesideThem) {
    CQelListCtl list;
    Fill(list);
    list.QelSetItem(0, 2, u"spool");
    ASSERT_TRUE(list.DeleteColumn(1));
    EXPECT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 1), u"spool");
    EXPECT_EQ(list.headerItem()->text(1), "Folder");
    EXPECT_FALSE(list.DeleteColumn(5));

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
    QSignalSpy selection(&list, &CQelListCtl::listSelectionChanged);
    QSignalSpy item(&list, &CQelListCtl::listItemChanged);
    list.SelectItem(1);
    EXPECT_EQ(selection.count(), 1);
    ASSERT_GE(item.count(), 1);
    EXPECT_EQ(item.last().at(0).toInt(), 1);
    list.QelSetItem(2, 1, u"W9");
    EXPECT_EQ(item.last().at(0).toInt(), 2);
    EXPECT_FALSE(list.QelSetItem(3, 0, u"none"));
    EXPECT_FALSE(list.QelSetItem(0, 3, u"none"));
}

TEST(QelListCtlTest, RowsShowImagesOfTheListWithTheOverlay) {
    CQelListCtl list;
    list.QelSetImageList(korva::resources::kImageList);
    list.QelSetImageOverlay(korva::resources::kForeignOverlay);
    Fill(list);
    const QImage plain = list.topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    EXPECT_FALSE(plain.isNull());
    list.SetItemOverlay(0, true);
    EXPECT_TRUE(list.HasItemOverlay(0));
    EXPECT_NE(list.topLevelItem(0)->icon(0).pixmap(16, 16).toImage(), plain);
    for (int i = 0; i < korva::resources::ImageCount(korva::resources::kImageList); ++i)
        EXPECT_FALSE(korva::resources::Image(korva::resources::kImageList, i).isNull()) << i;
}
