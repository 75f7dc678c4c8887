/*
 * Reads devices joined to the workstations they run on: one row per device, with its workstation's
 * name, from the two-table source joined on DEVICEID_WORKSTATION. Callers set any number of column
 * filters, each ANDed with the others, then open the set and read the bound members. The stored
 * password is binary and passes through the stored-password encryption in both directions.
 */
#include "devices/moxDeviceWorkstationJoinSet.h"

#include "platform/StoredPassword.h"

// Registers the set's run-time class with CMultiFilterRecordset as its base.
IMPLEMENT_DYNAMIC(CmoxDeviceWorkstationJoinSet, CMultiFilterRecordset)

CmoxDeviceWorkstationJoinSet::CmoxDeviceWorkstationJoinSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase),
      m_MOX_DEVICEID(0),
      m_DEVICEID_WORKSTATION(0),
      m_MOX_DEVICETYPE(0),
      m_PORTTYPE(0),
      m_PORTNUM(0),
      m_BAUDRATE(0),
      m_BYTESIZE(0),
      m_PARITY(0),
      m_STOPBITS(0) {
    // This count equals the 17 columns bound in DoFieldExchange, and it has to change with them.
    m_nFields = 17;
    m_bJoin = 1;
}

CmoxDeviceWorkstationJoinSet::~CmoxDeviceWorkstationJoinSet() = default;

// The default connection names the ODBC data source Korva.
std::u16string CmoxDeviceWorkstationJoinSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

// The two tables are listed as a comma join. Without the condition from AppendJoinFilter, every
// device would be paired with every workstation.
std::u16string CmoxDeviceWorkstationJoinSet::GetDefaultSQL() const { return u"MOX_DEVICE, WRKSTATION"; }

void CmoxDeviceWorkstationJoinSet::DoFieldExchange(CFieldExchange* pFX) {
    // Every binding below is an output column of the result row.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_DEVICE.MOX_DEVICEID", m_MOX_DEVICEID);
    // Text columns are bound with a 255-character limit, except SPOOLERDIR, which allows 2000.
    RFX_TextU(pFX, u"MOX_DEVICE.NAME", m_NAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"MOX_DEVICE.DEVICEID_WORKSTATION", m_DEVICEID_WORKSTATION);
    RFX_Long(pFX, u"MOX_DEVICE.MOX_DEVICETYPE", m_MOX_DEVICETYPE);
    RFX_Int(pFX, u"MOX_DEVICE.PORTTYPE", m_PORTTYPE);
    RFX_Int(pFX, u"MOX_DEVICE.PORTNUM", m_PORTNUM);
    RFX_Long(pFX, u"MOX_DEVICE.BAUDRATE", m_BAUDRATE);
    RFX_Int(pFX, u"MOX_DEVICE.BYTESIZE", m_BYTESIZE);
    RFX_Int(pFX, u"MOX_DEVICE.PARITY", m_PARITY);
    RFX_Int(pFX, u"MOX_DEVICE.STOPBITS", m_STOPBITS);
    RFX_TextU(pFX, u"MOX_DEVICE.SPOOLERDIR", m_SPOOLERDIR, 2000, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"WRKSTATION.NAME", m_WRKSTATION_NAME, 255, SQL_VARCHAR_TYPE, 0);
    // Only MOX_DEVICE has these columns, so they need no table name.
    RFX_TextU(pFX, u"HOST", m_HOST, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"USERNAME", m_USERNAME, 255, SQL_VARCHAR_TYPE, 0);
    // The password is bound as raw bytes because the column holds its encrypted form; callers read
    // and write it through GetPassword and SetPassword.
    RFX_Binary(pFX, u"PASSWORD", m_PASSWORD, 255);
    RFX_TextU(pFX, u"SENDERADDRESS", m_SENDERADDRESS, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"SENDERNAME", m_SENDERNAME, 255, SQL_VARCHAR_TYPE, 0);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxDeviceWorkstationJoinSet::AppendJoinFilter() {
    // This links each device to its workstation row; a device whose workstation row is missing
    // does not appear.
    AppendJoinCondition(u"(MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID)");
}

std::u16string CmoxDeviceWorkstationJoinSet::GetPassword() const {
    // An empty or null field returns an empty string without calling the decryption.
    if (m_PASSWORD.IsEmpty() || IsFieldNull(&m_PASSWORD)) return {};
    return korva::crypto::DecryptStoredPassword(m_PASSWORD);
}

void CmoxDeviceWorkstationJoinSet::SetPassword(const std::u16string& password) {
    // When encryption fails, the field is set to null, so a later GetPassword returns an empty
    // string instead of decrypting whatever the buffer holds.
    if (!korva::crypto::EncryptStoredPassword(password, m_PASSWORD)) SetFieldNull(&m_PASSWORD);
}

namespace {

// A null pointer becomes empty text, so AddFilterText never receives null and a null argument
// filters against "".
const char16_t* TextOrEmpty(const char16_t* text) { return text ? text : u""; }

}  // namespace

void CmoxDeviceWorkstationJoinSet::SetDeviceIDFilter(std::int32_t deviceID, int compOperator) {
    // Each setter adds a condition with filterAnd, so calls add up: a device filter plus a
    // workstation filter must both hold.
    AddFilterLong(u"MOX_DEVICE.MOX_DEVICEID", deviceID, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetDeviceNameFilter(const char16_t* name, int compOperator) {
    // Text filters compare with the given operator against the text, passing the same 255 and 1 to
    // AddFilterText as every other text filter here.
    AddFilterText(u"MOX_DEVICE.NAME", TextOrEmpty(name), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetWorkstationIDFilter(std::int32_t workstationID, int compOperator) {
    // This filters on the device's workstation identifier, which is the join column, so it is the
    // cheaper way to get the devices of one workstation.
    AddFilterLong(u"MOX_DEVICE.DEVICEID_WORKSTATION", workstationID, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetDeviceTypeFilter(std::int32_t deviceType, int compOperator) {
    // The value to pass is a moxDeviceType number, matching how MOX_DEVICETYPE is stored.
    AddFilterLong(u"MOX_DEVICE.MOX_DEVICETYPE", deviceType, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetPortTypeFilter(int portType, int compOperator) {
    // Columns bound with RFX_Int are filtered with AddFilterInt and those bound with RFX_Long with
    // AddFilterLong, so each filter uses the type its column is read with.
    AddFilterInt(u"MOX_DEVICE.PORTTYPE", portType, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetPortNumFilter(int portNum, int compOperator) {
    AddFilterInt(u"MOX_DEVICE.PORTNUM", portNum, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetBaudRateFilter(std::int32_t baudRate, int compOperator) {
    AddFilterLong(u"MOX_DEVICE.BAUDRATE", baudRate, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetByteSizeFilter(int byteSize, int compOperator) {
    AddFilterInt(u"MOX_DEVICE.BYTESIZE", byteSize, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetParityFilter(int parity, int compOperator) {
    AddFilterInt(u"MOX_DEVICE.PARITY", parity, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetStopBitsFilter(int stopBits, int compOperator) {
    AddFilterInt(u"MOX_DEVICE.STOPBITS", stopBits, compOperator, filterAnd);
}

void CmoxDeviceWorkstationJoinSet::SetSpoolerDirFilter(const char16_t* spoolerDir, int compOperator) {
    // The filter passes 255 as the text length, although the column is bound with up to 2000
    // characters.
    AddFilterText(u"MOX_DEVICE.SPOOLERDIR", TextOrEmpty(spoolerDir), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetProfileNameFilter(const char16_t* profileName, int compOperator) {
    // PROFILENAME is filtered on but not among the columns bound in DoFieldExchange.
    AddFilterText(u"MOX_DEVICE.PROFILENAME", TextOrEmpty(profileName), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetWorkstationNameFilter(const char16_t* workstationName, int compOperator) {
    // The workstation name is qualified with its table because MOX_DEVICE also has a NAME column.
    AddFilterText(u"WRKSTATION.NAME", TextOrEmpty(workstationName), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetHostFilter(const char16_t* host, int compOperator) {
    // HOST is the e-mail device's SMTP server column.
    AddFilterText(u"HOST", TextOrEmpty(host), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetUserNameFilter(const char16_t* userName, int compOperator) {
    // The remaining e-mail filters compare against the stored text as it is, with the same
    // operator rules as the other text filters.
    AddFilterText(u"USERNAME", TextOrEmpty(userName), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetSenderAddressFilter(const char16_t* senderAddress, int compOperator) {
    // This filters on the sender's address column.
    AddFilterText(u"SENDERADDRESS", TextOrEmpty(senderAddress), compOperator, filterAnd, 255, 1);
}

void CmoxDeviceWorkstationJoinSet::SetSenderNameFilter(const char16_t* senderName, int compOperator) {
    // This filters on the sender's display name column.
    AddFilterText(u"SENDERNAME", TextOrEmpty(senderName), compOperator, filterAnd, 255, 1);
}
