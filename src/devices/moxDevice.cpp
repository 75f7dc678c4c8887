/*
 * Defines the constructors and the password handling of the device value classes. CmoxDevice keeps
 * the identity shared by all device kinds, and CmoxComDevice adds port line settings. The CCTV and
 * printer classes each fix the device type passed to CmoxComDevice. The e-mail device clears its
 * old password buffer whenever the password is replaced, assigned over or destroyed.
 */
#include "devices/moxDevice.h"

#include "base/SecureWipe.h"

// Each line names a class and its base, matching the DECLARE_DYNAMIC in that class, so the
// run-time class chain follows the C++ hierarchy.
IMPLEMENT_DYNAMIC(CmoxDevice, CObject)
IMPLEMENT_DYNAMIC(CmoxComDevice, CmoxDevice)
IMPLEMENT_DYNAMIC(CmoxCCTVDevice, CmoxComDevice)
IMPLEMENT_DYNAMIC(CmoxPrinterDevice, CmoxComDevice)
IMPLEMENT_DYNAMIC(CmoxPagingDevice, CmoxDevice)
IMPLEMENT_DYNAMIC(CmoxEmailDevice, CmoxDevice)

CmoxDevice::CmoxDevice(const std::u16string& name, const std::u16string& hostName, moxDeviceType deviceType)
    : m_name(name), m_hostName(hostName), m_deviceType(deviceType) {}

CmoxComDevice::CmoxComDevice(const std::u16string& name, const std::u16string& hostName, moxDeviceType deviceType,
                             CqelComPort::PortType portType, int portNum, int baudRate, int byteSize, int parity,
                             int stopBits)
    : CmoxDevice(name, hostName, deviceType),
      m_portType(portType),
      m_portNum(portNum),
      m_baudRate(baudRate),
      m_byteSize(byteSize),
      m_parity(parity),
      m_stopBits(stopBits) {}

// The device type is fixed to moxDeviceCCTV here, so callers pass only the port settings.
CmoxCCTVDevice::CmoxCCTVDevice(const std::u16string& name, const std::u16string& hostName,
                               CqelComPort::PortType portType, int portNum, int baudRate, int byteSize, int parity,
                               int stopBits)
    : CmoxComDevice(name, hostName, moxDeviceCCTV, portType, portNum, baudRate, byteSize, parity, stopBits) {}

// The same as the CCTV constructor, with the type fixed to moxDevicePrinter.
CmoxPrinterDevice::CmoxPrinterDevice(const std::u16string& name, const std::u16string& hostName,
                                     CqelComPort::PortType portType, int portNum, int baudRate, int byteSize,
                                     int parity, int stopBits)
    : CmoxComDevice(name, hostName, moxDevicePrinter, portType, portNum, baudRate, byteSize, parity, stopBits) {}

CmoxPagingDevice::CmoxPagingDevice(const std::u16string& name, const std::u16string& hostName,
                                   const std::u16string& spoolerDir)
    : CmoxDevice(name, hostName, moxDevicePaging), m_spoolerDir(spoolerDir) {}

// Parameters are matched to fields by name, not by position: senderName comes before senderAddress
// in the argument list but after it among the fields.
CmoxEmailDevice::CmoxEmailDevice(const std::u16string& name, const std::u16string& hostName,
                                 const std::u16string& smtpHost, int portNum, const std::u16string& userName,
                                 const std::u16string& password, const std::u16string& senderName,
                                 const std::u16string& senderAddress)
    : CmoxDevice(name, hostName, moxDeviceEmail),
      m_userName(userName),
      m_password(password),
      m_senderAddress(senderAddress),
      m_senderName(senderName),
      m_smtpHost(smtpHost),
      m_portNum(portNum) {}

CmoxEmailDevice& CmoxEmailDevice::operator=(const CmoxEmailDevice& other) {
    // The self-check keeps an object from wiping the password it is about to copy from itself.
    if (this != &other) {
        // The wipe runs before the assignments, so the old contents are cleared before the string
        // assignment can reuse or free their buffer.
        korva::base::SecureWipe(m_password);
        CmoxDevice::operator=(other);
        m_userName = other.m_userName;
        m_password = other.m_password;
        m_senderAddress = other.m_senderAddress;
        m_senderName = other.m_senderName;
        m_smtpHost = other.m_smtpHost;
        m_portNum = other.m_portNum;
    }
    return *this;
}

// Wiping in the destructor clears the password before the member's own destructor releases the
// memory.
CmoxEmailDevice::~CmoxEmailDevice() { korva::base::SecureWipe(m_password); }

// Wiping the old value first means the replaced password is cleared before its buffer is
// overwritten or freed.
void CmoxEmailDevice::SetPassword(const std::u16string& password) {
    korva::base::SecureWipe(m_password);
    m_password = password;
}
