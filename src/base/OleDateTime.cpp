/*
 * Converts calendar fields to OLE dates by counting days from 0000-03-01 and subtracting the day
 * count of day 0, and turns dates back by the reverse count. Dates before day 0 are stored with a
 * negative day and a positive fraction. Arithmetic, comparison and decoding therefore first map a
 * date to the linear axis with ToLinear, and results are stored through FromLinear. Decoding
 * rounds to whole seconds in GetAsTm, which every field getter and FormatIso rely on.
 */
#include "base/OleDateTime.h"

#include <cmath>

#include "base/Format.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 0000-03-01 (proleptic Gregorian) to 1899-12-30.
constexpr std::int64_t kOleEpochDays = 693899;

// Days since 0000-03-01 for a civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Counting from March puts 29 February at the end of a year. Traced for 1899-12-30, this gives
    // era 4, yoe 299, doy 304, doe 109511, and 4·146097 + 109511 = 693899, the epoch constant.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) noexcept {
    // The inverse of DaysFromCivil; the final month <= 2 term undoes the March-based year shift,
    // so day 693899 yields 1899, 12, 30.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

}  // namespace

// Example: (1, 6, 0, 0) gives 1 + 21600/86400 = 1.25 days.
COleDateTimeSpan::COleDateTimeSpan(std::int32_t days, int hours, int minutes, int seconds) noexcept
    : m_span(days + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay) {}

double COleDateTime::ToLinear(double oleDate) noexcept {
    if (oleDate >= 0) return oleDate;
    // For -1.25, day is -1 and the result is -1 + 0.25 = -0.75.
    const double day = std::ceil(oleDate);  // the (negative) day, toward zero
    return day + (day - oleDate);            // plus the positive fraction
}

double COleDateTime::FromLinear(double linear) noexcept {
    if (linear >= 0) return linear;
    const double day = std::floor(linear);
    const double fraction = linear - day;
    // For -0.75, day is -1 and the fraction is 0.25, giving -1.25; a whole day such as -2.0 has no
    // fraction and stays as it is.
    return fraction == 0 ? day : day - fraction;
}

COleDateTime::COleDateTime(std::time_t time) noexcept {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        m_status = invalid;
        return;
    }
    // A leap second (tm_sec 60) fails SetDateTime's range check and leaves the date invalid.
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) noexcept {
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The leap test adds a day only to February: 1900-02-29 is rejected (divisible by 100 but not
    // by 400), while 2000-02-29 is accepted.
    const bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                    day <= kDaysInMonth[month - 1] + (month == 2 && leap) && hour >= 0 && hour < 24 &&
                    minute >= 0 && minute < 60 && second >= 0 && second < 60;
    if (!ok) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpochDays);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    // FromLinear encodes days before day 0: 1899-12-29 06:00 is linear -1 + 0.25 = -0.75 and is
    // stored as -1.25.
    m_dt = FromLinear(days + fraction);
    m_status = valid;
    return 0;
}

COleDateTime COleDateTime::GetCurrentTime() noexcept { return COleDateTime(std::time(nullptr)); }

bool COleDateTime::GetAsTm(std::tm& out) const noexcept {
    if (m_status != valid) return false;
    const double linear = GetLinearValue();
    // Round to the nearest second so that 0.99999999 of a second does not read as the one before.
    const auto totalSeconds = static_cast<std::int64_t>(std::llround(linear * kSecondsPerDay));
    // Integer division truncates toward zero, so a negative total needs the fix-up below. Linear
    // -0.75 gives -64800 s, which splits into days 0 and remainder -64800, then becomes 21600 s
    // (06:00) on day -1.
    std::int64_t days = totalSeconds / 86400;
    std::int64_t seconds = totalSeconds % 86400;
    if (seconds < 0) { seconds += 86400; --days; }
    int year = 0, month = 0, day = 0;
    // Date and time both come from the rounded total, so 23:59:59.6 becomes 00:00:00 of the
    // following date.
    CivilFromDays(days + kOleEpochDays, year, month, day);
    out = std::tm{};
    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = static_cast<int>(seconds / 3600);
    out.tm_min = static_cast<int>(seconds / 60 % 60);
    out.tm_sec = static_cast<int>(seconds % 60);
    // The double modulo keeps the weekday in 0..6 for negative days: day -1 gives 5.
    out.tm_wday = static_cast<int>(((days + 6) % 7 + 7) % 7);  // day 0, 30 December 1899, was a Saturday
    out.tm_isdst = -1;
    return true;
}

namespace {
template <typename Field>
int FieldOf(const COleDateTime& date, Field field) noexcept {
    std::tm t{};
    // An invalid or null date makes every field getter return -1.
    return date.GetAsTm(t) ? field(t) : -1;
}
}  // namespace

int COleDateTime::GetYear() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_year + 1900; }); }
int COleDateTime::GetMonth() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_mon + 1; }); }
int COleDateTime::GetDay() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_mday; }); }
int COleDateTime::GetHour() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_hour; }); }
int COleDateTime::GetMinute() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_min; }); }
int COleDateTime::GetSecond() const noexcept { return FieldOf(*this, [](const std::tm& t) { return t.tm_sec; }); }

std::u16string COleDateTime::FormatIso() const {
    std::tm t{};
    if (!GetAsTm(t)) return {};
    return korva::base::Format(u"%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                               t.tm_hour, t.tm_min, t.tm_sec);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const noexcept {
    // Example: -1.25 plus 0.5 is linear -0.75 + 0.5 = -0.25, which is stored as -1.75 (29 December
    // 18:00).
    return COleDateTime(FromLinear(GetLinearValue() + span.m_span));
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const noexcept {
    return COleDateTime(FromLinear(GetLinearValue() - span.m_span));
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const noexcept {
    // Example: day 0.0 minus -1.25 is 0 - (-0.75) = 0.75 days; the status of either date is not
    // consulted.
    return COleDateTimeSpan(GetLinearValue() - other.GetLinearValue());
}
