#pragma once
// The host's record set over MOX_DEVICE alone, every column bound: the configured output devices
// with their installation (QEL_DBID). PASSWORD holds the SMTP password encrypted
// (korva::crypto::Crypto); GetPassword and SetPassword convert it. DEVICEFLAG is the flag of the
// e-mail page's check box (its meaning is the server's); PORTTYPE is the numeric field the e-mail
// page sets to 0 when it creates its device.

#include <cstdint>
#include <string>

#include "base/ByteArray.h"
#include "host/data/MultiFilterRecordset.h"

class CmoxDeviceRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxDeviceRecordSet)
public:
    explicit CmoxDeviceRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxDeviceRecordSet() override;

    std::u16string GetDefaultSQL() const override;  // "MOX_DEVICE"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetDeviceTypeFilter(std::int32_t deviceType, int compOperator = paramEqual);
    void SetQelDBIDFilter(std::int32_t qelDBID, int compOperator = paramEqual);

    // The clear-text password: empty for a NULL or empty PASSWORD, or one that cannot be decrypted.
    std::u16string GetPassword() const;
    // Stores `password` encrypted into m_PASSWORD (NULL for the empty password); written by the
    // caller's Update. A password too long for the 255 bytes of the column is refused with
    // CDBException "22001" and leaves the field as it was.
    void SetPassword(const std::u16string& password);

    // The columns, in exchange order.
    std::int32_t m_MOX_DEVICEID;
    std::u16string m_NAME;
    std::int32_t m_DEVICEID_WORKSTATION;
    std::int32_t m_MOX_DEVICETYPE;
    int m_PORTTYPE;
    int m_PORTNUM;
    std::int32_t m_BAUDRATE;
    int m_BYTESIZE;
    int m_PARITY;
    int m_STOPBITS;
    std::u16string m_SPOOLERDIR;  // at most 2000 characters
    std::u16string m_HOST;
    std::u16string m_USERNAME;
    CByteArray m_PASSWORD;        // at most 255 bytes
    std::u16string m_SENDERADDRESS;
    std::u16string m_SENDERNAME;
    std::u16string m_PROFILENAME;
    int m_QEL_DBID;
    int m_DEVICEFLAG;
};
