/*
 * Builds the signed-in user from the effective account's name, the permission identifiers stored
 * for that name, and the installation identifier from settings. The database constructor does
 * these lookups at once, while the full constructor takes them as given. HasPermission only
 * searches the stored list.
 */
#include "host/app/AcsUser.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "base/WideString.h"
#include "host/data/QelUserPermissionSet.h"
#include "platform/QelRegistry.h"

IMPLEMENT_DYNAMIC(CAcsUser, CObject)

CQelAcsSystemOptions CQelAcsSystemOptions::FromSettings() {
    CQelRegistry settings;
    // Starts at 0, the documented result for an unset value.
    DWORD qelDBID = 0;
    settings.GetDWORDValue(u"QelDBID", qelDBID);
    return CQelAcsSystemOptions(static_cast<std::int32_t>(qelDBID));
}

const std::vector<std::uint32_t>& CAcsUser::ConfigurationPermissions() {
    static const std::vector<std::uint32_t> permissions = {kPermissionAdd, kPermissionModify, kPermissionDelete};
    return permissions;
}

CAcsUser::CAcsUser(CQelDatabase* pDatabase)
    : m_loginName(CurrentLoginName()), m_pDatabase(pDatabase), m_options(CQelAcsSystemOptions::FromSettings()) {
    // With a null database, the user has no permissions.
    if (m_pDatabase != nullptr) m_permissions = ReadPermissions(*m_pDatabase, m_loginName);
}

CAcsUser::CAcsUser(std::u16string loginName, CQelDatabase* pDatabase, CQelAcsSystemOptions options,
                   std::vector<std::uint32_t> permissions)
    : m_loginName(std::move(loginName)),
      m_pDatabase(pDatabase),
      m_options(options),
      m_permissions(std::move(permissions)) {}

bool CAcsUser::HasPermission(std::uint32_t permission) const noexcept {
    return std::find(m_permissions.begin(), m_permissions.end(), permission) != m_permissions.end();
}

std::u16string CAcsUser::CurrentLoginName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, and 16384 bytes are used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A zero result with found null means the account has no entry, which falls through to the
    // numeric name.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return korva::base::FromUtf8(found->pw_name);
    // An account without a name (containers): its number.
    return korva::base::FromUtf8(std::to_string(::geteuid()));
}

std::vector<std::uint32_t> CAcsUser::ReadPermissions(CQelDatabase& db, const std::u16string& loginName) {
    std::vector<std::uint32_t> permissions;
    CQelUserPermissionSet set(&db);
    set.SetLoginNameFilter(loginName);
    set.OpenForwardOnly();
    // Rows are appended in cursor order and duplicates are kept; HasPermission's linear search is
    // unaffected by them.
    for (; !set.IsEOF(); set.MoveNext()) permissions.push_back(static_cast<std::uint32_t>(set.m_PERMISSIONID));
    return permissions;
}
