#pragma once
// The installation's users (QEL_USER) and their configuration permissions (QEL_USERPERMISSION),
// as `mox user` manages them so that an administrator can let a colleague's account use the
// desktop programs without editing the database by hand.
//
// Reading needs no permission. Every change needs the acting user's modify permission
// (0x1000004b), runs in one transaction and writes one audit entry (object 38, a user). No change
// may leave the installation without a user holding the modify permission: the last one can be
// neither removed nor lose it, so that somebody can always manage users and devices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CAcsUser;
class CQelDatabase;

class CAcsUserAdministration {
public:
    struct User {
        std::u16string loginName;
        std::u16string fullName;
        std::vector<std::uint32_t> permissions;  // ascending
    };

    enum class Result {
        Done,
        Unchanged,          // the user already stood so (granting what was held, ...)
        NotPermitted,       // the acting user lacks the modify permission
        NoSuchUser,
        AlreadyAUser,
        InvalidLoginName,   // empty, or with blanks or control characters
        LastAdministrator,  // would leave no user with the modify permission
    };

    // Works on `database` for `actor` (both kept, not owned).
    CAcsUserAdministration(CQelDatabase* database, const CAcsUser* actor);

    // Every user, by login name.
    std::vector<User> List() const;
    std::optional<User> Find(const std::u16string& loginName) const;
    static bool IsUser(CQelDatabase& database, const std::u16string& loginName);

    Result Add(const std::u16string& loginName, const std::u16string& fullName,
               const std::vector<std::uint32_t>& permissions);
    Result Remove(const std::u16string& loginName);
    Result Grant(const std::u16string& loginName, const std::vector<std::uint32_t>& permissions);
    Result Revoke(const std::u16string& loginName, const std::vector<std::uint32_t>& permissions);

    // "add", "modify", "delete" or "all" (comma-separated) as permission identifiers; nullopt
    // for an unknown word.
    static std::optional<std::vector<std::uint32_t>> ParsePermissions(const std::u16string& text);
    // The permissions as words ("add,modify"), identifiers outside the three in hexadecimal.
    static std::u16string PermissionNames(const std::vector<std::uint32_t>& permissions);

private:
    bool MayChange() const;
    // Users holding the modify permission, other than `except`.
    int OtherAdministrators(const std::u16string& except) const;
    void InsertPermissions(const std::u16string& loginName, const std::vector<std::uint32_t>& permissions);
    // Runs `change` in a transaction followed by its audit entry.
    template <class Change>
    Result Transact(Change change);

    CQelDatabase* m_database;
    const CAcsUser* m_actor;
};
