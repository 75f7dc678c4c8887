/*
 * Reads recipient addresses joined with their delivering device through a comma join of
 * MOX_RECIPIENTADDRESS and MOX_DEVICE. Ten table-qualified columns are bound. Each filter setter
 * ANDs one condition onto the multi-filter base. AppendJoinFilter adds the equality that pairs
 * each address with its device; without it the FROM list pairs every address with every device.
 */
#include "recipients/moxRecipientAddressDeviceJoinSet.h"

IMPLEMENT_DYNAMIC(CmoxRecipientAddressDeviceJoinSet, CMultiFilterRecordset)

CmoxRecipientAddressDeviceJoinSet::CmoxRecipientAddressDeviceJoinSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase),
      m_MOX_RECIPIENTADDRESSID(0),
      m_ISDEVICE(0),
      m_MOX_RECIPIENTID(0),
      m_ADDRESSTYPE(0),
      m_MOX_DEVICEID(0),
      m_ISDEFAULT(0),
      m_MOX_DEVICETYPE(0) {
    // m_nFields must equal the number of RFX calls in DoFieldExchange (ten here). m_bJoin is set
    // to 1 only in this join set, not in the single-table sets.
    m_nFields = 10;
    m_bJoin = 1;
}

CmoxRecipientAddressDeviceJoinSet::~CmoxRecipientAddressDeviceJoinSet() = default;

// The same ODBC data source string is returned by every recordset in these files.
std::u16string CmoxRecipientAddressDeviceJoinSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

// The tables are listed comma-separated; the rows are related only by the condition that
// AppendJoinFilter appends.
std::u16string CmoxRecipientAddressDeviceJoinSet::GetDefaultSQL() const { return u"MOX_RECIPIENTADDRESS, MOX_DEVICE"; }

void CmoxRecipientAddressDeviceJoinSet::DoFieldExchange(CFieldExchange* pFX) {
    // Every column carries its table prefix because both tables have a MOX_DEVICEID column, which
    // would otherwise be ambiguous.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTADDRESSID", m_MOX_RECIPIENTADDRESSID);
    RFX_Int(pFX, u"MOX_RECIPIENTADDRESS.ISDEVICE", m_ISDEVICE);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTID", m_MOX_RECIPIENTID);
    // Text columns are bound with a maximum length of 255, the same length the text filters pass.
    RFX_TextU(pFX, u"MOX_RECIPIENTADDRESS.ADDRESS", m_ADDRESS, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.ADDRESSTYPE", m_ADDRESSTYPE);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.MOX_DEVICEID", m_MOX_DEVICEID);
    RFX_TextU(pFX, u"MOX_RECIPIENTADDRESS.DESCRIPTION", m_DESCRIPTION, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Int(pFX, u"MOX_RECIPIENTADDRESS.ISDEFAULT", m_ISDEFAULT);
    // The device's name and type come from the MOX_DEVICE side of the join.
    RFX_TextU(pFX, u"MOX_DEVICE.NAME", m_DEVICE_NAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"MOX_DEVICE.MOX_DEVICETYPE", m_MOX_DEVICETYPE);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxRecipientAddressDeviceJoinSet::SetIDFilter(std::int32_t id, int compOperator) {
    // Each setter adds a condition ANDed with those already set, so two ID filters must both hold;
    // compOperator defaults to paramEqual.
    AddFilterLong(u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTADDRESSID", id, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetIsDeviceFilter(int isDevice, int compOperator) {
    AddFilterInt(u"MOX_RECIPIENTADDRESS.ISDEVICE", isDevice, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetRecipientIDFilter(std::int32_t recipientID, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTID", recipientID, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetAddressFilter(const char16_t* address, int compOperator) {
    // A null pointer becomes the empty text, so the filter compares against "" rather than being
    // dropped.
    AddFilterText(u"MOX_RECIPIENTADDRESS.ADDRESS", address ? address : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientAddressDeviceJoinSet::SetAddressTypeFilter(std::int32_t addressType, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTADDRESS.ADDRESSTYPE", addressType, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetDeviceIDFilter(std::int32_t deviceID, int compOperator) {
    AddFilterLong(u"MOX_RECIPIENTADDRESS.MOX_DEVICEID", deviceID, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetDescriptionFilter(const char16_t* description, int compOperator) {
    AddFilterText(u"MOX_RECIPIENTADDRESS.DESCRIPTION", description ? description : u"", compOperator, filterAnd, 255,
                  1);
}

void CmoxRecipientAddressDeviceJoinSet::SetIsDefaultFilter(int isDefault, int compOperator) {
    AddFilterInt(u"MOX_RECIPIENTADDRESS.ISDEFAULT", isDefault, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::SetDeviceNameFilter(const char16_t* deviceName, int compOperator) {
    // This filters on the joined device table rather than on the address row.
    AddFilterText(u"MOX_DEVICE.NAME", deviceName ? deviceName : u"", compOperator, filterAnd, 255, 1);
}

void CmoxRecipientAddressDeviceJoinSet::SetDeviceTypeFilter(std::int32_t deviceType, int compOperator) {
    // The device type filter also targets MOX_DEVICE, not the address's ADDRESSTYPE column.
    AddFilterLong(u"MOX_DEVICE.MOX_DEVICETYPE", deviceType, compOperator, filterAnd);
}

void CmoxRecipientAddressDeviceJoinSet::AppendJoinFilter() {
    // A row whose MOX_DEVICEID is NULL never satisfies this SQL equality, so addresses without a
    // device are left out.
    AppendJoinCondition(u"(MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID)");
}
