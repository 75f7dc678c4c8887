#pragma once
// Recipient addresses with the name and type of the device that delivers each. Read-only; an
// address without a device drops out of the join.
//
// Calling order: construct, set filters, AppendJoinFilter once, Open.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxRecipientAddressDeviceJoinSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxRecipientAddressDeviceJoinSet)
public:
    explicit CmoxRecipientAddressDeviceJoinSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxRecipientAddressDeviceJoinSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_RECIPIENTADDRESS, MOX_DEVICE"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetIsDeviceFilter(int isDevice, int compOperator = paramEqual);
    void SetRecipientIDFilter(std::int32_t recipientID, int compOperator = paramEqual);
    void SetAddressFilter(const char16_t* address, int compOperator = paramEqual);
    void SetAddressTypeFilter(std::int32_t addressType, int compOperator = paramEqual);
    void SetDeviceIDFilter(std::int32_t deviceID, int compOperator = paramEqual);
    void SetDescriptionFilter(const char16_t* description, int compOperator = paramEqual);
    void SetIsDefaultFilter(int isDefault, int compOperator = paramEqual);
    void SetDeviceNameFilter(const char16_t* deviceName, int compOperator = paramEqual);
    void SetDeviceTypeFilter(std::int32_t deviceType, int compOperator = paramEqual);
    // Appends "(MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID)" to m_strFilter (after
    // " AND " when it is not empty).
    void AppendJoinFilter();

    // The columns, in exchange order.
    std::int32_t m_MOX_RECIPIENTADDRESSID;
    int m_ISDEVICE;
    std::int32_t m_MOX_RECIPIENTID;
    std::u16string m_ADDRESS;
    std::int32_t m_ADDRESSTYPE;
    std::int32_t m_MOX_DEVICEID;
    std::u16string m_DESCRIPTION;
    int m_ISDEFAULT;
    std::u16string m_DEVICE_NAME;
    std::int32_t m_MOX_DEVICETYPE;
};
