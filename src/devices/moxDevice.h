#pragma once
// The in-memory model of one configured output device: a small tree of value objects that carry
// a device's identity and connection settings between the database, the configuration pages and
// the server modules that drive the devices. They hold data only and open nothing.

#include <string>

#include "base/Object.h"
#include "devices/qelComPort.h"

// The kind of a device, stored as a long in MOX_DEVICE.MOX_DEVICETYPE. The recipient address
// types for paging and e-mail (moxAddressType) carry the same numbers.
enum moxDeviceType : int {
    moxDeviceCCTV = 0,
    moxDevicePrinter = 1,
    moxDevicePaging = 2,
    moxDeviceEmail = 3,
};

class CmoxDevice : public CObject {
    DECLARE_DYNAMIC(CmoxDevice)
public:
    CmoxDevice(const std::u16string& name, const std::u16string& hostName, moxDeviceType deviceType);
    CmoxDevice(const CmoxDevice& other) = default;
    CmoxDevice& operator=(const CmoxDevice& other) = default;
    ~CmoxDevice() override = default;

    // The display name (MOX_DEVICE.NAME).
    std::u16string GetName() const { return m_name; }
    void SetName(const std::u16string& name) { m_name = name; }
    // The workstation the device is attached to (WRKSTATION.NAME).
    std::u16string GetHostName() const { return m_hostName; }
    void SetHostName(const std::u16string& hostName) { m_hostName = hostName; }
    // Nothing keeps the type in line with the class after a change; callers that dispatch on the
    // kind of a device use this value.
    moxDeviceType GetDeviceType() const { return m_deviceType; }
    void SetDeviceType(moxDeviceType deviceType) { m_deviceType = deviceType; }

private:
    std::u16string m_name;
    std::u16string m_hostName;
    moxDeviceType m_deviceType;
};

// A device on a serial or parallel port. The line settings are carried as the caller gives them,
// in the encodings of the DCB fields of the same names (CqelComPort::SetState).
class CmoxComDevice : public CmoxDevice {
    DECLARE_DYNAMIC(CmoxComDevice)
public:
    CmoxComDevice(const std::u16string& name, const std::u16string& hostName, moxDeviceType deviceType,
                  CqelComPort::PortType portType, int portNum, int baudRate, int byteSize, int parity, int stopBits);

    CqelComPort::PortType GetPortType() const { return m_portType; }
    void SetPortType(CqelComPort::PortType portType) { m_portType = portType; }
    // The n of COMn or LPTn.
    int GetPortNum() const { return m_portNum; }
    void SetPortNum(int portNum) { m_portNum = portNum; }
    int GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(int baudRate) { m_baudRate = baudRate; }
    int GetByteSize() const { return m_byteSize; }
    void SetByteSize(int byteSize) { m_byteSize = byteSize; }
    int GetParity() const { return m_parity; }
    void SetParity(int parity) { m_parity = parity; }
    int GetStopBits() const { return m_stopBits; }
    void SetStopBits(int stopBits) { m_stopBits = stopBits; }

private:
    CqelComPort::PortType m_portType;
    int m_portNum;
    int m_baudRate;
    int m_byteSize;
    int m_parity;
    int m_stopBits;
};

class CmoxCCTVDevice : public CmoxComDevice {
    DECLARE_DYNAMIC(CmoxCCTVDevice)
public:
    // A port device of type moxDeviceCCTV.
    CmoxCCTVDevice(const std::u16string& name, const std::u16string& hostName, CqelComPort::PortType portType,
                   int portNum, int baudRate, int byteSize, int parity, int stopBits);
};

class CmoxPrinterDevice : public CmoxComDevice {
    DECLARE_DYNAMIC(CmoxPrinterDevice)
public:
    // A port device of type moxDevicePrinter.
    CmoxPrinterDevice(const std::u16string& name, const std::u16string& hostName, CqelComPort::PortType portType,
                      int portNum, int baudRate, int byteSize, int parity, int stopBits);
};

// A paging service that takes its messages from a spooler directory.
class CmoxPagingDevice : public CmoxDevice {
    DECLARE_DYNAMIC(CmoxPagingDevice)
public:
    CmoxPagingDevice(const std::u16string& name, const std::u16string& hostName, const std::u16string& spoolerDir);

    std::u16string GetSpoolerDir() const { return m_spoolerDir; }
    void SetSpoolerDir(const std::u16string& spoolerDir) { m_spoolerDir = spoolerDir; }

private:
    std::u16string m_spoolerDir;
};

// An SMTP mail server. The password is held in clear text; only its stored form is encrypted.
class CmoxEmailDevice : public CmoxDevice {
    DECLARE_DYNAMIC(CmoxEmailDevice)
public:
    // Mind the order: server and port first, then the account, then sender name before sender
    // address (the fields are declared in another order).
    CmoxEmailDevice(const std::u16string& name, const std::u16string& hostName, const std::u16string& smtpHost,
                    int portNum, const std::u16string& userName, const std::u16string& password,
                    const std::u16string& senderName, const std::u16string& senderAddress);
    CmoxEmailDevice(const CmoxEmailDevice& other) = default;
    // The password's old buffer is wiped before it is reused or released.
    CmoxEmailDevice& operator=(const CmoxEmailDevice& other);
    ~CmoxEmailDevice() override;

    std::u16string GetSMTPHost() const { return m_smtpHost; }
    void SetSMTPHost(const std::u16string& smtpHost) { m_smtpHost = smtpHost; }
    // The server's TCP port.
    int GetPortNum() const { return m_portNum; }
    void SetPortNum(int portNum) { m_portNum = portNum; }
    std::u16string GetUserName() const { return m_userName; }
    void SetUserName(const std::u16string& userName) { m_userName = userName; }
    std::u16string GetPassword() const { return m_password; }
    void SetPassword(const std::u16string& password);
    std::u16string GetSenderName() const { return m_senderName; }
    void SetSenderName(const std::u16string& senderName) { m_senderName = senderName; }
    std::u16string GetSenderAddress() const { return m_senderAddress; }
    void SetSenderAddress(const std::u16string& senderAddress) { m_senderAddress = senderAddress; }

private:
    std::u16string m_userName;
    std::u16string m_password;
    std::u16string m_senderAddress;
    std::u16string m_senderName;
    std::u16string m_smtpHost;
    int m_portNum;
};
