/*
 * Binds the two integer columns of MOX_MESSAGERECIPIENT to public members and offers one filter
 * per column, each added through AddFilterLong as an AND condition.
 */
#include "messages/moxMessageRecipientRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxMessageRecipientRecordSet, CMultiFilterRecordset)

CmoxMessageRecipientRecordSet::CmoxMessageRecipientRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_MOX_MESSAGEID(0), m_MOX_RECIPIENTADDRESSID(0) {
    // Must equal the number of RFX calls in DoFieldExchange.
    m_nFields = 2;
}

CmoxMessageRecipientRecordSet::~CmoxMessageRecipientRecordSet() = default;

std::u16string CmoxMessageRecipientRecordSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

std::u16string CmoxMessageRecipientRecordSet::GetDefaultSQL() const { return u"MOX_MESSAGERECIPIENT"; }

// Both columns are bound as output columns in this order before the base class's exchange runs.
void CmoxMessageRecipientRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_MESSAGEID", m_MOX_MESSAGEID);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESSID", m_MOX_RECIPIENTADDRESSID);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxMessageRecipientRecordSet::SetMessageIDFilter(std::int32_t messageID, int compOperator) {
    AddFilterLong(u"MOX_MESSAGEID", messageID, compOperator, filterAnd);
}

// compOperator defaults to paramEqual, so a plain call selects the rows of one address.
void CmoxMessageRecipientRecordSet::SetRecipientAddressIDFilter(std::int32_t recipientAddressID, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTADDRESSID", recipientAddressID, compOperator, filterAnd);
}
