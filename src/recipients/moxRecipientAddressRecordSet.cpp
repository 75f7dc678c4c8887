/*
 * Reads and writes rows of the single MOX_RECIPIENTADDRESS table. DoFieldExchange binds eight
 * unqualified columns. Each filter setter ANDs one condition onto the multi-filter base before
 * Open.
 */
#include "recipients/moxRecipientAddressRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxRecipientAddressRecordSet, CMultiFilterRecordset)

CmoxRecipientAddressRecordSet::CmoxRecipientAddressRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase),
      m_MOX_RECIPIENTADDRESSID(0),
      m_ISDEVICE(0),
      m_MOX_RECIPIENTID(0),
      m_ADDRESSTYPE(0),
      m_MOX_DEVICEID(0),
      m_ISDEFAULT(0) {
    // Eight, matching the RFX calls below.
    m_nFields = 8;
}

CmoxRecipientAddressRecordSet::~CmoxRecipientAddressRecordSet() = default;

std::u16string CmoxRecipientAddressRecordSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

// With only one table, the column names need no prefix.
std::u16string CmoxRecipientAddressRecordSet::GetDefaultSQL() const { return u"MOX_RECIPIENTADDRESS"; }

void CmoxRecipientAddressRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESSID", m_MOX_RECIPIENTADDRESSID);
    RFX_Int(pFX, u"ISDEVICE", m_ISDEVICE);
    RFX_Long(pFX, u"MOX_RECIPIENTID", m_MOX_RECIPIENTID);
    // Text columns are bound with a maximum length of 255, matching the text filters.
    RFX_TextU(pFX, u"ADDRESS", m_ADDRESS, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"ADDRESSTYPE", m_ADDRESSTYPE);
    // MOX_DEVICEID is bound as a long; a NULL value is seen through IsFieldNull rather than
    // through the value.
    RFX_Long(pFX, u"MOX_DEVICEID", m_MOX_DEVICEID);
    RFX_TextU(pFX, u"DESCRIPTION", m_DESCRIPTION, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Int(pFX, u"ISDEFAULT", m_ISDEFAULT);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxRecipientAddressRecordSet::SetIDFilter(std::int32_t id, int compOperator) {
    // An ID filter with paramEqual selects at most one row, which is how the edit and insert code
    // in the settings positions a set.
    AddFilterLong(u"MOX_RECIPIENTADDRESSID", id, compOperator, filterAnd);
}

void CmoxRecipientAddressRecordSet::SetIsDeviceFilter(int isDevice, int compOperator) {
    AddFilterInt(u"ISDEVICE", isDevice, compOperator, filterAnd);
}

void CmoxRecipientAddressRecordSet::SetRecipientIDFilter(std::int32_t recipientID, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTID", recipientID, compOperator, filterAnd);
}

void CmoxRecipientAddressRecordSet::SetAddressFilter(const char16_t* address, int compOperator) {
    // A null pointer filters for the empty text instead of dropping the condition.
    AddFilterText(u"ADDRESS", address ? address : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientAddressRecordSet::SetAddressTypeFilter(std::int32_t addressType, int compOperator) {
    AddFilterLong(u"ADDRESSTYPE", addressType, compOperator, filterAnd);
}

void CmoxRecipientAddressRecordSet::SetDeviceIDFilter(std::int32_t deviceID, int compOperator) {
    AddFilterLong(u"MOX_DEVICEID", deviceID, compOperator, filterAnd);
}

void CmoxRecipientAddressRecordSet::SetDescriptionFilter(const char16_t* description, int compOperator) {
    // The description filter treats a null pointer the same way, as the empty text.
    AddFilterText(u"DESCRIPTION", description ? description : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientAddressRecordSet::SetIsDefaultFilter(int isDefault, int compOperator) {
    // ISDEFAULT is bound and filtered as an int, like ISDEVICE.
    AddFilterInt(u"ISDEFAULT", isDefault, compOperator, filterAnd);
}
