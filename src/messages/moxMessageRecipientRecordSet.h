#pragma once
// The rows of MOX_MESSAGERECIPIENT: which recipient addresses a stored message goes to. The key
// is the pair of both columns.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxMessageRecipientRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxMessageRecipientRecordSet)
public:
    explicit CmoxMessageRecipientRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxMessageRecipientRecordSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_MESSAGERECIPIENT"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetMessageIDFilter(std::int32_t messageID, int compOperator = paramEqual);
    void SetRecipientAddressIDFilter(std::int32_t recipientAddressID, int compOperator = paramEqual);

    std::int32_t m_MOX_MESSAGEID;
    std::int32_t m_MOX_RECIPIENTADDRESSID;
};
