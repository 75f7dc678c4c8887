#pragma once
// For a message: every recipient address with its recipient and the workstation of the address's
// device. Read-only. An address without a device, a device without a workstation and an address
// without a recipient drop out (inner join on all four links).
//
// Calling order: construct, SetMessageIDFilter, AppendJoinFilter once, Open.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxMessageRecipientWorkstationJoinSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxMessageRecipientWorkstationJoinSet)
public:
    explicit CmoxMessageRecipientWorkstationJoinSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxMessageRecipientWorkstationJoinSet() override;

    std::u16string GetDefaultConnect() const override;
    // "MOX_MESSAGERECIPIENT,MOX_RECIPIENTADDRESS, MOX_DEVICE, WRKSTATION, MOX_RECIPIENT"
    std::u16string GetDefaultSQL() const override;
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetMessageIDFilter(std::int32_t messageID, int compOperator = paramEqual);
    // Appends the join condition to m_strFilter (after " AND " when it is not empty).
    void AppendJoinFilter();

    // Declared in this order; bound in the order of the SELECT list (see DoFieldExchange).
    std::int32_t m_MOX_MESSAGEID;
    std::int32_t m_MOX_RECIPIENTADDRESSID;
    std::int32_t m_ADDRESSTYPE;
    std::int32_t m_MOX_RECIPIENTID;
    std::u16string m_ADDRESS;
    std::u16string m_DESCRIPTION;
    std::u16string m_LASTNAME;
    std::u16string m_FIRSTNAME;
    std::u16string m_MIDNAME;
    std::u16string m_WRKSTATION_NAME;
};
