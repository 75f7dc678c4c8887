#pragma once
// The configured devices (MOX_DEVICE) together with the workstations they are attached to
// (WRKSTATION), read-only. The device password is kept encrypted in the PASSWORD column;
// GetPassword and SetPassword translate.
//
// Use: construct on a database, add filters, call AppendJoinFilter once, Open, walk, Close:
//
//     CmoxDeviceWorkstationJoinSet devices(&db);
//     devices.SetDeviceTypeFilter(moxDevicePaging);
//     devices.AppendJoinFilter();
//     devices.Open();
//     for (; !devices.IsEOF(); devices.MoveNext()) ... devices.m_NAME, devices.m_WRKSTATION_NAME ...
//
// A device whose workstation row is missing is not in the set. Rows are written through the
// single-table device set; this one is a join and refuses writes.

#include <cstdint>
#include <string>

#include "base/ByteArray.h"
#include "host/data/MultiFilterRecordset.h"

class CmoxDeviceWorkstationJoinSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxDeviceWorkstationJoinSet)
public:
    explicit CmoxDeviceWorkstationJoinSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxDeviceWorkstationJoinSet() override;

    std::u16string GetDefaultConnect() const override;  // "ODBC;DSN=Korva;"
    std::u16string GetDefaultSQL() const override;      // "MOX_DEVICE, WRKSTATION"
    void DoFieldExchange(CFieldExchange* pFX) override;

    // Appends "(MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID)" to the filter, after " AND " when
    // filters were set. Call it once, after the filters and before Open.
    void AppendJoinFilter();

    void SetDeviceIDFilter(std::int32_t deviceID, int compOperator = paramEqual);
    void SetDeviceNameFilter(const char16_t* name, int compOperator = paramEqual);
    void SetWorkstationIDFilter(std::int32_t workstationID, int compOperator = paramEqual);
    void SetDeviceTypeFilter(std::int32_t deviceType, int compOperator = paramEqual);
    void SetPortTypeFilter(int portType, int compOperator = paramEqual);
    void SetPortNumFilter(int portNum, int compOperator = paramEqual);
    void SetBaudRateFilter(std::int32_t baudRate, int compOperator = paramEqual);
    void SetByteSizeFilter(int byteSize, int compOperator = paramEqual);
    void SetParityFilter(int parity, int compOperator = paramEqual);
    void SetStopBitsFilter(int stopBits, int compOperator = paramEqual);
    void SetSpoolerDirFilter(const char16_t* spoolerDir, int compOperator = paramEqual);
    void SetProfileNameFilter(const char16_t* profileName, int compOperator = paramEqual);
    void SetWorkstationNameFilter(const char16_t* workstationName, int compOperator = paramEqual);
    void SetHostFilter(const char16_t* host, int compOperator = paramEqual);
    void SetUserNameFilter(const char16_t* userName, int compOperator = paramEqual);
    void SetSenderAddressFilter(const char16_t* senderAddress, int compOperator = paramEqual);
    void SetSenderNameFilter(const char16_t* senderName, int compOperator = paramEqual);

    // The clear text of the current row's password; empty when the column is NULL or empty, and
    // when it does not decrypt. The result is the caller's to wipe.
    std::u16string GetPassword() const;
    // Encrypts `password` into m_PASSWORD; the empty password makes the column NULL. Throws
    // CCryptoException, with m_PASSWORD unchanged, when the password cannot be encrypted or is too
    // long for the column (more than 112 characters).
    void SetPassword(const std::u16string& password);

    // The columns, in exchange order.
    std::int32_t m_MOX_DEVICEID;
    std::u16string m_NAME;
    std::int32_t m_DEVICEID_WORKSTATION;
    std::int32_t m_MOX_DEVICETYPE;  // moxDeviceType
    int m_PORTTYPE;                 // CqelComPort::PortType
    int m_PORTNUM;
    std::int32_t m_BAUDRATE;
    int m_BYTESIZE;
    int m_PARITY;
    int m_STOPBITS;
    std::u16string m_SPOOLERDIR;
    std::u16string m_WRKSTATION_NAME;  // WRKSTATION.NAME: the device's host name
    std::u16string m_HOST;
    std::u16string m_USERNAME;
    CByteArray m_PASSWORD;  // encrypted; see GetPassword
    std::u16string m_SENDERADDRESS;
    std::u16string m_SENDERNAME;
};
