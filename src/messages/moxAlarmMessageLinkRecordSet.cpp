/*
 * Binds the five integer columns of MOX_ALARMMESSAGELINK to public members and lets callers narrow
 * the rows with one filter per column, each added through AddFilterLong as an AND condition.
 */
#include "messages/moxAlarmMessageLinkRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxAlarmMessageLinkRecordSet, CMultiFilterRecordset)

CmoxAlarmMessageLinkRecordSet::CmoxAlarmMessageLinkRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_ALARMID(0), m_MOX_MESSAGEID(0), m_SENDWHEN(0), m_MOX_TIMEOUT(0),
      m_MOX_PRIORITY(0) {
    // Must equal the number of RFX calls in DoFieldExchange, five here.
    m_nFields = 5;
}

CmoxAlarmMessageLinkRecordSet::~CmoxAlarmMessageLinkRecordSet() = default;

std::u16string CmoxAlarmMessageLinkRecordSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

std::u16string CmoxAlarmMessageLinkRecordSet::GetDefaultSQL() const { return u"MOX_ALARMMESSAGELINK"; }

void CmoxAlarmMessageLinkRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    // Columns are bound as output columns in the order of these calls, and the base class's
    // exchange runs last.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"ALARMID", m_ALARMID);
    RFX_Long(pFX, u"MOX_MESSAGEID", m_MOX_MESSAGEID);
    RFX_Long(pFX, u"SENDWHEN", m_SENDWHEN);
    RFX_Long(pFX, u"MOX_TIMEOUT", m_MOX_TIMEOUT);
    RFX_Long(pFX, u"MOX_PRIORITY", m_MOX_PRIORITY);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

// Each setter narrows by one column; compOperator defaults to paramEqual, so a plain call selects
// one value.
void CmoxAlarmMessageLinkRecordSet::SetAlarmIDFilter(std::int32_t alarmID, int compOperator) {
    AddFilterLong(u"ALARMID", alarmID, compOperator, filterAnd);
}

void CmoxAlarmMessageLinkRecordSet::SetMessageIDFilter(std::int32_t messageID, int compOperator) {
    AddFilterLong(u"MOX_MESSAGEID", messageID, compOperator, filterAnd);
}

void CmoxAlarmMessageLinkRecordSet::SetSendWhenFilter(std::int32_t sendWhen, int compOperator) {
    AddFilterLong(u"SENDWHEN", sendWhen, compOperator, filterAnd);
}

void CmoxAlarmMessageLinkRecordSet::SetTimeoutFilter(std::int32_t timeout, int compOperator) {
    AddFilterLong(u"MOX_TIMEOUT", timeout, compOperator, filterAnd);
}

void CmoxAlarmMessageLinkRecordSet::SetPriorityFilter(std::int32_t priority, int compOperator) {
    AddFilterLong(u"MOX_PRIORITY", priority, compOperator, filterAnd);
}
