#pragma once
// The data layer's exception: every database failure of CQelDatabase, the record sets and the
// host's data helpers arrives as a CDBException, thrown by value.
//
// A failure reported by the driver carries every diagnostic record the driver gave (SQLSTATE,
// native code, text) and the name of the ODBC call that failed. Failures the data layer detects
// itself use the standard SQLSTATE that fits them:
//   "HY010"  a call out of sequence (Update without AddNew or Edit, a move past the end, a write
//            to a read-only set),
//   "01001"  an Update or Delete that found no row to change (deleted or re-keyed by another user),
//   "22001"  a text or binary value longer than its column binding allows,
//   "22003"  a number outside the range of its column binding.
// Texts never contain connect strings or column values, so no password reaches a log.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Exception.h"

class CDBException : public CException {
    DECLARE_DYNAMIC(CDBException)
public:
    struct Record {
        std::u16string sqlState;  // five characters
        std::int32_t nativeError = 0;
        std::u16string text;
    };

    // A failure the driver reported for `call` (for example u"SQLExecDirect").
    CDBException(std::u16string call, std::vector<Record> records);
    // A failure found by the data layer itself.
    CDBException(std::u16string sqlState, std::u16string text);

    // The first record's values; empty and 0 when the driver gave no record.
    const std::u16string& GetSqlState() const noexcept { return m_first.sqlState; }
    std::int32_t GetNativeError() const noexcept { return m_first.nativeError; }
    const std::u16string& GetDriverText() const noexcept { return m_first.text; }
    const std::vector<Record>& GetRecords() const noexcept { return m_records; }
    // The ODBC call that failed, or empty for a failure found by the data layer.
    const std::u16string& GetCall() const noexcept { return m_call; }

private:
    std::u16string m_call;
    std::vector<Record> m_records;
    Record m_first;
};
