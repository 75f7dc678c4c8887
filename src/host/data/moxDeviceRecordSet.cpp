/*
 * Binds the nineteen columns of MOX_DEVICE, from serial port settings to sender and profile names,
 * to members, and adds filters by ID, device type and QEL_DBID. The PASSWORD column holds
 * encrypted bytes: SetPassword encrypts the clear text with korva::crypto::Crypto into m_PASSWORD,
 * and GetPassword decrypts the current record's m_PASSWORD back to text. Both work only on the
 * member buffer; reading and writing the row itself goes through the base class.
 */
#include "host/data/moxDeviceRecordSet.h"

#include <algorithm>

#include "platform/Crypto.h"

IMPLEMENT_DYNAMIC(CmoxDeviceRecordSet, CMultiFilterRecordset)

CmoxDeviceRecordSet::CmoxDeviceRecordSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase),
      m_MOX_DEVICEID(0),
      m_DEVICEID_WORKSTATION(0),
      m_MOX_DEVICETYPE(0),
      m_PORTTYPE(0),
      m_PORTNUM(0),
      m_BAUDRATE(0),
      m_BYTESIZE(0),
      m_PARITY(0),
      m_STOPBITS(0),
      m_QEL_DBID(0),
      m_DEVICEFLAG(0) {
    // Nineteen, the number of columns bound in DoFieldExchange.
    m_nFields = 19;
}

CmoxDeviceRecordSet::~CmoxDeviceRecordSet() = default;

std::u16string CmoxDeviceRecordSet::GetDefaultSQL() const { return u"MOX_DEVICE"; }

void CmoxDeviceRecordSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"MOX_DEVICEID", m_MOX_DEVICEID);
    RFX_TextU(pFX, u"NAME", m_NAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"DEVICEID_WORKSTATION", m_DEVICEID_WORKSTATION);
    RFX_Long(pFX, u"MOX_DEVICETYPE", m_MOX_DEVICETYPE);
    RFX_Int(pFX, u"PORTTYPE", m_PORTTYPE);
    RFX_Int(pFX, u"PORTNUM", m_PORTNUM);
    RFX_Long(pFX, u"BAUDRATE", m_BAUDRATE);
    RFX_Int(pFX, u"BYTESIZE", m_BYTESIZE);
    RFX_Int(pFX, u"PARITY", m_PARITY);
    RFX_Int(pFX, u"STOPBITS", m_STOPBITS);
    RFX_TextU(pFX, u"SPOOLERDIR", m_SPOOLERDIR, 2000, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"HOST", m_HOST, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"USERNAME", m_USERNAME, 255, SQL_VARCHAR_TYPE, 0);
    // At most 255 bytes, the same limit SetPassword checks before storing.
    RFX_Binary(pFX, u"PASSWORD", m_PASSWORD, 255);
    RFX_TextU(pFX, u"SENDERADDRESS", m_SENDERADDRESS, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"SENDERNAME", m_SENDERNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"PROFILENAME", m_PROFILENAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Int(pFX, u"QEL_DBID", m_QEL_DBID);
    RFX_Int(pFX, u"DEVICEFLAG", m_DEVICEFLAG);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxDeviceRecordSet::SetIDFilter(std::int32_t id, int compOperator) {
    AddFilterLong(u"MOX_DEVICEID", id, compOperator);
}

void CmoxDeviceRecordSet::SetDeviceTypeFilter(std::int32_t deviceType, int compOperator) {
    AddFilterLong(u"MOX_DEVICETYPE", deviceType, compOperator);
}

void CmoxDeviceRecordSet::SetQelDBIDFilter(std::int32_t qelDBID, int compOperator) {
    AddFilterLong(u"QEL_DBID", qelDBID, compOperator);
}

std::u16string CmoxDeviceRecordSet::GetPassword() const {
    // An empty or NULL field reads as an empty password.
    if (m_PASSWORD.IsEmpty() || IsFieldNull(&m_PASSWORD)) return {};
    const korva::crypto::ByteArray stored(m_PASSWORD.GetData(), m_PASSWORD.GetData() + m_PASSWORD.GetSize());
    korva::crypto::Crypto crypto;
    std::u16string clear;
    // A failed decryption also gives an empty string, so callers cannot tell it from no password.
    if (!crypto.DecryptToString(stored, clear)) return {};
    return clear;
}

void CmoxDeviceRecordSet::SetPassword(const std::u16string& password) {
    // An empty password is stored as NULL, which GetPassword reads back as empty.
    if (password.empty()) {
        SetFieldNull(&m_PASSWORD);
        return;
    }
    korva::crypto::Crypto crypto;
    korva::crypto::ByteArray encrypted;
    // Storing what a failed encryption left would lose the password without a word.
    if (!crypto.EncryptString(password, encrypted, 50))
        throw CDBException(u"HY000", u"the password could not be encrypted (is the installation's key file there? "
                                     u"see KorvaError.log)");
    // The 255-byte limit of the column applies to the encrypted bytes, so the check comes after
    // encryption.
    if (encrypted.size() > 255)
        throw CDBException(u"22001", u"the password is too long: encrypted it exceeds the 255 bytes of column PASSWORD");
    m_PASSWORD.SetSize(static_cast<std::ptrdiff_t>(encrypted.size()));
    std::copy(encrypted.begin(), encrypted.end(), m_PASSWORD.GetData());
    // The NULL mark is cleared only after the bytes are in place.
    SetFieldNull(&m_PASSWORD, false);
}
