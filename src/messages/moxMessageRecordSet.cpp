/*
 * Maps the MOX_MESSAGE table to six member fields. DoFieldExchange binds the columns in the order
 * of the SELECT list, then lets the base class exchange its own fields. Each Set...Filter call
 * adds one condition on a column, joined to earlier conditions with AND, so filters are set before
 * Open.
 */
#include "messages/moxMessageRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxMessageRecordSet, CMultiFilterRecordset)

CmoxMessageRecordSet::CmoxMessageRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_MOX_MESSAGEID(0), m_MOX_DATATYPE(0), m_MOX_MESSAGETYPE(0), m_QEL_DBID(0) {
    // Must equal the number of RFX calls in DoFieldExchange, so adding a column means changing
    // both places.
    m_nFields = 6;
}

CmoxMessageRecordSet::~CmoxMessageRecordSet() = default;

std::u16string CmoxMessageRecordSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

std::u16string CmoxMessageRecordSet::GetDefaultSQL() const { return u"MOX_MESSAGE"; }

void CmoxMessageRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_MESSAGEID", m_MOX_MESSAGEID);
    // The limits 255 and 8000 are the same ones CmoxMessageSettings::Validate enforces before it
    // writes a row.
    RFX_TextU(pFX, u"DESCRIPTION", m_DESCRIPTION, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"MOX_DATATYPE", m_MOX_DATATYPE);
    RFX_Long(pFX, u"MOX_MESSAGETYPE", m_MOX_MESSAGETYPE);
    RFX_TextU(pFX, u"MOX_DATA", m_MOX_DATA, 8000, SQL_VARCHAR_TYPE, 0);
    RFX_Small(pFX, u"QEL_DBID", m_QEL_DBID);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxMessageRecordSet::SetIDFilter(std::int32_t id, int compOperator) {
    AddFilterLong(u"MOX_MESSAGEID", id, compOperator, filterAnd);
}

void CmoxMessageRecordSet::SetDescriptionFilter(const char16_t* description, int compOperator) {
    // A null description is filtered as an empty text rather than passed on to AddFilterText.
    AddFilterText(u"DESCRIPTION", description ? description : u"", compOperator, filterAnd, 255, 1);
}

void CmoxMessageRecordSet::SetDataTypeFilter(std::int32_t dataType, int compOperator) {
    AddFilterLong(u"MOX_DATATYPE", dataType, compOperator, filterAnd);
}

void CmoxMessageRecordSet::SetMessageTypeFilter(std::int32_t messageType, int compOperator) {
    AddFilterLong(u"MOX_MESSAGETYPE", messageType, compOperator, filterAnd);
}

void CmoxMessageRecordSet::SetQelDBIDFilter(std::int32_t qelDBID, int compOperator) {
    AddFilterLong(u"QEL_DBID", qelDBID, compOperator, filterAnd);
}
