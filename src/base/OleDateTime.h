#pragma once
// The OLE automation date: days since 30 December 1899 00:00 as a double, the time of day as
// the fraction, plus a status. A date before day 0 keeps a negative day with a positive
// fraction (-1.25 is 29 December 1899 06:00), so sums and comparisons go through the linear
// value (-0.75 for that example) and back.

#include <cstdint>
#include <ctime>
#include <string>

class COleDateTimeSpan {
public:
    COleDateTimeSpan() noexcept = default;
    explicit COleDateTimeSpan(double days) noexcept : m_span(days) {}
    COleDateTimeSpan(std::int32_t days, int hours, int minutes, int seconds) noexcept;

    double GetTotalDays() const noexcept { return m_span; }
    double GetTotalSeconds() const noexcept { return m_span * 86400.0; }

    double m_span = 0.0;
};

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() noexcept = default;  // day 0.0, valid
    explicit COleDateTime(double date) noexcept : m_dt(date) {}
    // A calendar time in local time; invalid when it cannot be represented.
    explicit COleDateTime(std::time_t time) noexcept;
    COleDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;

    // Now, in local time with whole seconds; invalid when the conversion fails.
    static COleDateTime GetCurrentTime() noexcept;

    DateTimeStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeStatus status) noexcept { m_status = status; }
    int SetDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;

    // The date as a point on a linear axis of days (equal to m_dt from day 0 on).
    double GetLinearValue() const noexcept { return ToLinear(m_dt); }
    static double ToLinear(double oleDate) noexcept;
    static double FromLinear(double linear) noexcept;

    // Broken-down fields (local time as stored); false when the status is not valid.
    bool GetAsTm(std::tm& out) const noexcept;
    int GetYear() const noexcept;
    int GetMonth() const noexcept;
    int GetDay() const noexcept;
    int GetHour() const noexcept;
    int GetMinute() const noexcept;
    int GetSecond() const noexcept;
    // "YYYY-MM-DD HH:MM:SS", or an empty text when not valid.
    std::u16string FormatIso() const;

    // The sum is always valid, whatever the status of the date.
    COleDateTime operator+(const COleDateTimeSpan& span) const noexcept;
    COleDateTime operator-(const COleDateTimeSpan& span) const noexcept;
    COleDateTimeSpan operator-(const COleDateTime& other) const noexcept;

    bool operator==(const COleDateTime& o) const noexcept { return GetLinearValue() == o.GetLinearValue(); }
    bool operator<(const COleDateTime& o) const noexcept { return GetLinearValue() < o.GetLinearValue(); }
    bool operator>(const COleDateTime& o) const noexcept { return o < *this; }
    bool operator<=(const COleDateTime& o) const noexcept { return !(o < *this); }
    bool operator>=(const COleDateTime& o) const noexcept { return !(*this < o); }

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
