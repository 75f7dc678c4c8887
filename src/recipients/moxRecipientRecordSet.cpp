/*
 * Reads and writes MOX_RECIPIENT rows: five columns exchanged, plus filters on the ID and the
 * three name parts ANDed onto the base.
 */
#include "recipients/moxRecipientRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxRecipientRecordSet, CMultiFilterRecordset)

CmoxRecipientRecordSet::CmoxRecipientRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_MOX_RECIPIENTID(0), m_QEL_DBID(0) {
    // Five, matching the RFX calls.
    m_nFields = 5;
}

CmoxRecipientRecordSet::~CmoxRecipientRecordSet() = default;

std::u16string CmoxRecipientRecordSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

std::u16string CmoxRecipientRecordSet::GetDefaultSQL() const { return u"MOX_RECIPIENT"; }

void CmoxRecipientRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_RECIPIENTID", m_MOX_RECIPIENTID);
    RFX_TextU(pFX, u"LASTNAME", m_LASTNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"FIRSTNAME", m_FIRSTNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"MIDNAME", m_MIDNAME, 255, SQL_VARCHAR_TYPE, 0);
    // QEL_DBID has no filter setter here; the settings code reads it and compares it with the
    // user's installation.
    RFX_Int(pFX, u"QEL_DBID", m_QEL_DBID);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxRecipientRecordSet::SetIDFilter(std::int32_t id, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTID", id, compOperator, filterAnd);
}

void CmoxRecipientRecordSet::SetLastNameFilter(const char16_t* lastName, int compOperator) {
    // A null pointer becomes the empty text; the same holds for the first and middle name filters.
    AddFilterText(u"LASTNAME", lastName ? lastName : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientRecordSet::SetFirstNameFilter(const char16_t* firstName, int compOperator) {
    AddFilterText(u"FIRSTNAME", firstName ? firstName : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientRecordSet::SetMidNameFilter(const char16_t* midName, int compOperator) {
    AddFilterText(u"MIDNAME", midName ? midName : u"", compOperator, filterAnd, 255, 1);
}
