#pragma once
// The permissions of the host's users (QEL_USERPERMISSION): one row per login and permission.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CQelUserPermissionSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CQelUserPermissionSet)
public:
    explicit CQelUserPermissionSet(CQelDatabase* pDatabase = nullptr);
    ~CQelUserPermissionSet() override;

    std::u16string GetDefaultSQL() const override;  // "QEL_USERPERMISSION"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetLoginNameFilter(const std::u16string& loginName, int compOperator = paramEqual);
    void SetPermissionFilter(std::int32_t permission, int compOperator = paramEqual);

    std::u16string m_LOGINNAME;
    std::int32_t m_PERMISSIONID;
};
