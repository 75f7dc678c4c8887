#pragma once
// The rows of MOX_RECIPIENT: one per recipient, with the installation (QEL_DBID) that owns it.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxRecipientRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxRecipientRecordSet)
public:
    explicit CmoxRecipientRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxRecipientRecordSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_RECIPIENT"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetLastNameFilter(const char16_t* lastName, int compOperator = paramEqual);
    void SetFirstNameFilter(const char16_t* firstName, int compOperator = paramEqual);
    void SetMidNameFilter(const char16_t* midName, int compOperator = paramEqual);

    // The columns, in exchange order.
    std::int32_t m_MOX_RECIPIENTID;
    std::u16string m_LASTNAME;
    std::u16string m_FIRSTNAME;
    std::u16string m_MIDNAME;
    int m_QEL_DBID;
};
