#pragma once
// The rows of MOX_RECIPIENTADDRESS: the addresses of the recipients. MOX_DEVICEID is NULL for an
// address without a device; such a row reads as device 0 and IsFieldNull(&m_MOX_DEVICEID).
// A writer stores "no device" with SetFieldNull(&m_MOX_DEVICEID) or by leaving it 0 after AddNew.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxRecipientAddressRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxRecipientAddressRecordSet)
public:
    explicit CmoxRecipientAddressRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxRecipientAddressRecordSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_RECIPIENTADDRESS"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetIsDeviceFilter(int isDevice, int compOperator = paramEqual);
    void SetRecipientIDFilter(std::int32_t recipientID, int compOperator = paramEqual);
    void SetAddressFilter(const char16_t* address, int compOperator = paramEqual);
    void SetAddressTypeFilter(std::int32_t addressType, int compOperator = paramEqual);
    void SetDeviceIDFilter(std::int32_t deviceID, int compOperator = paramEqual);
    void SetDescriptionFilter(const char16_t* description, int compOperator = paramEqual);
    void SetIsDefaultFilter(int isDefault, int compOperator = paramEqual);

    // The columns, in exchange order.
    std::int32_t m_MOX_RECIPIENTADDRESSID;
    int m_ISDEVICE;
    std::int32_t m_MOX_RECIPIENTID;
    std::u16string m_ADDRESS;
    std::int32_t m_ADDRESSTYPE;
    std::int32_t m_MOX_DEVICEID;
    std::u16string m_DESCRIPTION;
    int m_ISDEFAULT;
};
