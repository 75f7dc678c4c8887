/*
 * Checks COleDateTime and COleDateTimeSpan. An OLE date counts whole days from 30 December 1899.
 * For days before zero, the fractional part still counts forward from midnight. ToLinear and
 * FromLinear convert between this form and a plain number line, and arithmetic and comparison go
 * through that line. The tests also check building a date from calendar fields, with validation,
 * and building one from a time_t in local time.
 */
#include <gtest/gtest.h>

#include "base/OleDateTime.h"

TEST(OleDateTimeTest, LinearValueOfDatesBeforeDayZero) {
    struct Row {
        double ole;
        double linear;
    };
    // Worked example: OLE -1.25 is 06:00 on day -1, which lies at -1 + 0.25 = -0.75 on the line.
    // OLE -3.5 is noon on day -3, so -3 + 0.5 = -2.5. Whole days and zero are the same in both
    // forms.
    const Row rows[] = {{0.0, 0.0}, {1.5, 1.5}, {-1.25, -0.75}, {-1.75, -0.25}, {-2.0, -2.0}, {-3.5, -2.5}};
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(COleDateTime::ToLinear(row.ole), row.linear) << row.ole;
        EXPECT_DOUBLE_EQ(COleDateTime::FromLinear(row.linear), row.ole) << row.linear;
    }
}

TEST(OleDateTimeTest, CalendarConversion) {
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
    // Two days after day zero plus half a day gives 2.5.
    EXPECT_DOUBLE_EQ(COleDateTime(1900, 1, 1, 12, 0, 0).m_dt, 2.5);
    // 06:00 on the day before zero is stored as -1.25, not -0.75. This matches the first test's
    // table.
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    EXPECT_DOUBLE_EQ(COleDateTime(2000, 1, 1, 0, 0, 0).m_dt, 36526.0);
    const COleDateTime leap(2024, 2, 29, 23, 59, 59);
    EXPECT_EQ(leap.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(leap.GetYear(), 2024);
    EXPECT_EQ(leap.GetMonth(), 2);
    EXPECT_EQ(leap.GetDay(), 29);
    EXPECT_EQ(leap.GetSecond(), 59);
    EXPECT_EQ(leap.FormatIso(), u"2024-02-29 23:59:59");
    EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).FormatIso(), u"1899-12-29 06:00:00");
    // 2023 is not a leap year, so 29 February gives the invalid status instead of rolling over
    // into March.
    EXPECT_EQ(COleDateTime(2023, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2023, 13, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTimeTest, SumsCrossDayZeroLinearly) {
    // 29 December 1899 06:00 plus 12 hours is 29 December 18:00 (-1.75), plus one more day 30 December 18:00.
    const COleDateTime start(-1.25);
    EXPECT_DOUBLE_EQ((start + COleDateTimeSpan(0.5)).m_dt, -1.75);
    // Linear -0.75 + 1.5 = 0.75, which is past zero, so the OLE value equals the linear one.
    EXPECT_DOUBLE_EQ((start + COleDateTimeSpan(1.5)).m_dt, 0.75);
    EXPECT_DOUBLE_EQ((COleDateTime(0.25) - COleDateTimeSpan(0.5)).m_dt, -1.75);
    EXPECT_TRUE(COleDateTime(-1.25) < COleDateTime(-1.75));  // 06:00 before 18:00 of the same day
    // On the line, 1.0 - (-0.75) = 1.75 days. A raw subtraction of the OLE values would give 2.25.
    EXPECT_DOUBLE_EQ((COleDateTime(1.0) - COleDateTime(-1.25)).GetTotalDays(), 1.75);
    COleDateTime invalid(3.0);
    invalid.SetStatus(COleDateTime::invalid);
    // The sum comes back valid even though the left operand was marked invalid.
    EXPECT_EQ((invalid + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::valid);
}

TEST(OleDateTimeTest, CurrentTimeIsLocal) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form. It gives the local fields that the constructor
    // from time_t is expected to match.
    localtime_r(&now, &local);
    const COleDateTime current(now);
    EXPECT_EQ(current.GetYear(), local.tm_year + 1900);
    EXPECT_EQ(current.GetHour(), local.tm_hour);
    EXPECT_EQ(current.GetMinute(), local.tm_min);
}
