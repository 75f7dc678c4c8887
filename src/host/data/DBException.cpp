/*
 * Builds the exception text from the failed call and every driver record, and keeps the first
 * record for the accessors.
 */
#include "host/data/DBException.h"

#include "base/Format.h"

IMPLEMENT_DYNAMIC(CDBException, CException)

namespace {

std::u16string Describe(const std::u16string& call, const std::vector<CDBException::Record>& records) {
    std::u16string text = call.empty() ? std::u16string() : call + u" failed";
    // With call u"SQLExecDirect" and no records the text is "SQLExecDirect failed without
    // diagnostics"; with neither a call nor records it is "database error".
    if (records.empty()) return text.empty() ? u"database error" : text + u" without diagnostics";
    for (const auto& record : records) {
        if (!text.empty()) text += u"; ";
        text += korva::base::Format(u"[%s] (%d) %s", record.sqlState, record.nativeError, record.text);
    }
    return text;
}

}  // namespace

CDBException::CDBException(std::u16string call, std::vector<Record> records)
    : CException(Describe(call, records)), m_call(std::move(call)), m_records(std::move(records)) {
    if (!m_records.empty()) m_first = m_records.front();
}

CDBException::CDBException(std::u16string sqlState, std::u16string text)
    : CException(korva::base::Format(u"[%s] %s", sqlState, text)) {
    // A failure found by the data layer carries one record with native code 0 and an empty call.
    m_records.push_back(Record{std::move(sqlState), 0, std::move(text)});
    m_first = m_records.front();
}
