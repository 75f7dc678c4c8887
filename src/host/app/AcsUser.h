#pragma once
// The signed-in user and the installation's system options.
//
// The login name is the operating-system account of the process (the desktop programs run as the
// person using them). Permissions are the identifiers listed for that login in the user table
// (QEL_USERPERMISSION); a login without rows has none. QelDBID is the installation identifier,
// the value "QelDBID" of the installation's settings (SOFTWARE\Korva\Ostrel), 0 when unset; it
// marks the rows of QEL_DBID columns that belong to this installation.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Object.h"

class CQelDatabase;

class CQelAcsSystemOptions {
public:
    explicit CQelAcsSystemOptions(std::int32_t qelDBID = 0) : m_qelDBID(qelDBID) {}
    std::int32_t QelDBID() const noexcept { return m_qelDBID; }
    void SetQelDBID(std::int32_t qelDBID) noexcept { m_qelDBID = qelDBID; }

    // The options of this installation, from its settings.
    static CQelAcsSystemOptions FromSettings();

private:
    std::int32_t m_qelDBID;
};

class CAcsUser : public CObject {
    DECLARE_DYNAMIC(CAcsUser)
public:
    // The permissions of the configuration pages.
    static constexpr std::uint32_t kPermissionAdd = 0x1000004a;
    static constexpr std::uint32_t kPermissionModify = 0x1000004b;
    static constexpr std::uint32_t kPermissionDelete = 0x1000004c;
    // Every permission of the configuration pages, in order.
    static const std::vector<std::uint32_t>& ConfigurationPermissions();

    // The process's user on `pDatabase` (kept, not owned): its login name, its permissions read
    // from the database now, the installation's options. Database failures raise CDBException.
    explicit CAcsUser(CQelDatabase* pDatabase);
    // A user given in full (hosts with their own login, tests).
    CAcsUser(std::u16string loginName, CQelDatabase* pDatabase, CQelAcsSystemOptions options,
             std::vector<std::uint32_t> permissions);
    ~CAcsUser() override = default;

    const std::u16string& GetLoginName() const noexcept { return m_loginName; }
    bool HasPermission(std::uint32_t permission) const noexcept;
    CQelDatabase* Database() const noexcept { return m_pDatabase; }
    const CQelAcsSystemOptions& SystemOptions() const noexcept { return m_options; }

    // The operating-system account name of this process.
    static std::u16string CurrentLoginName();
    // The permission identifiers of `loginName` in the database.
    static std::vector<std::uint32_t> ReadPermissions(CQelDatabase& db, const std::u16string& loginName);

private:
    std::u16string m_loginName;
    CQelDatabase* m_pDatabase;
    CQelAcsSystemOptions m_options;
    std::vector<std::uint32_t> m_permissions;
};
