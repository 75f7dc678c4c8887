/*
 * Declares the record set over QEL_USER: two text columns and one login-name filter whose
 * comparison defaults to paramEqual.
 */
#pragma once
// The host's users (QEL_USER), by login name.

#include <string>

#include "host/data/MultiFilterRecordset.h"

class CQelUserSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CQelUserSet)
public:
    explicit CQelUserSet(CQelDatabase* pDatabase = nullptr);
    ~CQelUserSet() override;

    std::u16string GetDefaultSQL() const override;  // "QEL_USER"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetLoginNameFilter(const std::u16string& loginName, int compOperator = paramEqual);

    std::u16string m_LOGINNAME;
    std::u16string m_FULLNAME;
};
