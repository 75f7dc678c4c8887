/*
 * Reads and changes the installation's users and their permission rows on behalf of an acting
 * user. Reads (List, Find, IsUser) query the user and permission record sets directly. Each change
 * first checks the actor's modify permission, then runs its database work through Transact, which
 * commits only when that work reports Done. Only after a commit does the change write an audit
 * entry, whose permission list PermissionNames spells out. Remove and Revoke refuse to take the
 * modify permission from its last holder, using OtherAdministrators to count the other holders,
 * and Sorted keeps every permission list ascending and free of duplicates.
 */
#include "host/app/AcsUserAdministration.h"

#include <algorithm>

#include "base/Format.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DBException.h"
#include "host/data/QelDatabase.h"
#include "host/data/QelUserPermissionSet.h"
#include "host/data/QelUserSet.h"

namespace {

using Result = CAcsUserAdministration::Result;

// Pairs each permission word with its identifier; ParsePermissions looks entries up by word and
// PermissionNames by identifier.
struct PermissionWord {
    const char16_t* word;
    std::uint32_t id;
};
constexpr PermissionWord kWords[] = {
    {u"add", CAcsUser::kPermissionAdd},
    {u"modify", CAcsUser::kPermissionModify},
    {u"delete", CAcsUser::kPermissionDelete},
};

// Accepts 1 to 255 UTF-16 code units with no space, no character below it and no DEL (0x7f): "ann"
// passes, while "ann b" and "" fail.
bool ValidLoginName(const std::u16string& name) {
    return !name.empty() && name.size() <= 255 &&
           std::none_of(name.begin(), name.end(), [](char16_t c) { return c <= u' ' || c == 0x7f; });
}

// Sorts ascending and drops duplicates, so {3,1,3} becomes {1,3}; every permission list that is
// stored or audited passes through it.
std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// A linear search, so it also works on lists that are not sorted.
bool Holds(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Records the change as an operation on a user object in the application's transaction log.
void Audit(korva::UserTranOperation::UserTransactionOperation operation, const std::u16string& text) {
    CQelApp::GetApp()->LogTransToDB(operation, korva::UserTranObject::User, text);
}

}  // namespace

CAcsUserAdministration::CAcsUserAdministration(CQelDatabase* database, const CAcsUser* actor)
    : m_database(database), m_actor(actor) {}

std::vector<CAcsUserAdministration::User> CAcsUserAdministration::List() const {
    std::vector<User> users;
    CQelUserSet set(m_database);
    set.OpenForwardOnly();
    for (; !set.IsEOF(); set.MoveNext()) users.push_back({set.m_LOGINNAME, set.m_FULLNAME, {}});
    // Permissions are read only after the whole user set has been walked, with one query per user.
    for (auto& user : users) user.permissions = Sorted(CAcsUser::ReadPermissions(*m_database, user.loginName));
    // Orders by comparing login names code unit by code unit.
    std::sort(users.begin(), users.end(), [](const User& a, const User& b) { return a.loginName < b.loginName; });
    return users;
}

std::optional<CAcsUserAdministration::User> CAcsUserAdministration::Find(const std::u16string& loginName) const {
    CQelUserSet set(m_database);
    set.SetLoginNameFilter(loginName);
    set.OpenForwardOnly();
    // No matching row means no such user; otherwise the first row's names are returned.
    if (set.IsEOF()) return std::nullopt;
    return User{set.m_LOGINNAME, set.m_FULLNAME, Sorted(CAcsUser::ReadPermissions(*m_database, loginName))};
}

bool CAcsUserAdministration::IsUser(CQelDatabase& database, const std::u16string& loginName) {
    CQelUserSet set(&database);
    set.SetLoginNameFilter(loginName);
    set.OpenForwardOnly();
    return !set.IsEOF();
}

bool CAcsUserAdministration::MayChange() const {
    // Without an acting user, every change is refused.
    return m_actor != nullptr && m_actor->HasPermission(CAcsUser::kPermissionModify);
}

int CAcsUserAdministration::OtherAdministrators(const std::u16string& except) const {
    CQelUserPermissionSet set(m_database);
    set.SetPermissionFilter(static_cast<std::int32_t>(CAcsUser::kPermissionModify));
    set.OpenForwardOnly();
    int count = 0;
    // Counts permission rows granting modify whose login is not except; zero means except is the
    // only holder, or that nobody holds it.
    for (; !set.IsEOF(); set.MoveNext()) count += set.m_LOGINNAME != except ? 1 : 0;
    return count;
}

// Adds one row per identifier without checking existing rows, so callers pass only permissions the
// user does not yet hold.
void CAcsUserAdministration::InsertPermissions(const std::u16string& loginName,
                                               const std::vector<std::uint32_t>& permissions) {
    CQelUserPermissionSet rows(m_database);
    rows.SetLoginNameFilter(loginName);
    rows.Open();
    for (const auto permission : permissions) {
        rows.AddNew();
        rows.m_LOGINNAME = loginName;
        rows.m_PERMISSIONID = static_cast<std::int32_t>(permission);
        rows.Update();
    }
}

template <class Change>
Result CAcsUserAdministration::Transact(Change change) {
    m_database->BeginTrans();
    try {
        const Result result = change();
        // Any result other than Done rolls back, so Unchanged and the refusals leave the database
        // as it was.
        if (result != Result::Done) {
            m_database->Rollback();
            return result;
        }
        m_database->CommitTrans();
        return result;
    } catch (...) {
        // An exception also rolls back and is then rethrown to the caller.
        m_database->Rollback();
        throw;
    }
}

Result CAcsUserAdministration::Add(const std::u16string& loginName, const std::u16string& fullName,
                                   const std::vector<std::uint32_t>& permissions) {
    if (!MayChange()) return Result::NotPermitted;
    if (!ValidLoginName(loginName)) return Result::InvalidLoginName;
    const auto granted = Sorted(permissions);
    const Result result = Transact([&] {
        // The existence check runs inside the same transaction as the insert.
        if (IsUser(*m_database, loginName)) return Result::AlreadyAUser;
        CQelUserSet users(m_database);
        users.SetLoginNameFilter(loginName);
        users.Open();
        users.AddNew();
        users.m_LOGINNAME = loginName;
        users.m_FULLNAME = fullName;
        users.Update();
        InsertPermissions(loginName, granted);
        return Result::Done;
    });
    // Audited only after the commit; for example, "ann(Ann Lee,add,modify)" for a new user given
    // those two permissions.
    if (result == Result::Done)
        Audit(korva::UserTranOperation::Added,
              korva::base::Format(u"%s(%s,%s)", loginName, fullName, PermissionNames(granted)));
    return result;
}

Result CAcsUserAdministration::Remove(const std::u16string& loginName) {
    if (!MayChange()) return Result::NotPermitted;
    std::optional<User> removed;
    const Result result = Transact([&] {
        // Read inside the transaction; removed keeps the names and permissions for the audit text
        // after the rows are gone.
        removed = Find(loginName);
        if (!removed) return Result::NoSuchUser;
        // A user holding modify may be removed only while another login holds it too.
        if (Holds(removed->permissions, CAcsUser::kPermissionModify) && OtherAdministrators(loginName) == 0)
            return Result::LastAdministrator;
        CQelUserPermissionSet rows(m_database);
        rows.SetLoginNameFilter(loginName);
        rows.Open();
        // The permission rows are deleted before the user row, within the same transaction.
        for (; !rows.IsEOF(); rows.MoveNext()) rows.Delete();
        CQelUserSet users(m_database);
        users.SetLoginNameFilter(loginName);
        users.Open();
        users.Delete();
        return Result::Done;
    });
    if (result == Result::Done)
        Audit(korva::UserTranOperation::Deleted, korva::base::Format(u"%s(%s,%s)", removed->loginName,
                                                                     removed->fullName,
                                                                     PermissionNames(removed->permissions)));
    return result;
}

Result CAcsUserAdministration::Grant(const std::u16string& loginName, const std::vector<std::uint32_t>& permissions) {
    if (!MayChange()) return Result::NotPermitted;
    std::vector<std::uint32_t> before, added;
    const Result result = Transact([&] {
        const auto user = Find(loginName);
        if (!user) return Result::NoSuchUser;
        before = user->permissions;
        // Only identifiers not yet held are collected: a user holding {A} and asked for {B,A,B}
        // gets added = {B}. If nothing is new, the result is Unchanged and the transaction rolls
        // back.
        for (const auto permission : Sorted(permissions)) {
            if (!Holds(before, permission)) added.push_back(permission);
        }
        if (added.empty()) return Result::Unchanged;
        InsertPermissions(loginName, added);
        return Result::Done;
    });
    if (result == Result::Done) {
        // The audited after-list is before plus added, sorted again because added identifiers may
        // fall between held ones.
        std::vector<std::uint32_t> after = before;
        after.insert(after.end(), added.begin(), added.end());
        Audit(korva::UserTranOperation::Modified, korva::base::Format(u"%s(%s) to %s(%s)", loginName,
                                                                      PermissionNames(before), loginName,
                                                                      PermissionNames(Sorted(after))));
    }
    return result;
}

Result CAcsUserAdministration::Revoke(const std::u16string& loginName, const std::vector<std::uint32_t>& permissions) {
    if (!MayChange()) return Result::NotPermitted;
    std::vector<std::uint32_t> before, after;
    const Result result = Transact([&] {
        const auto user = Find(loginName);
        if (!user) return Result::NoSuchUser;
        before = user->permissions;
        const auto revoked = Sorted(permissions);
        // after keeps the held permissions that are not being revoked, in before's ascending
        // order; if its size is unchanged, none of the revoked ones was held.
        std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                     [&](std::uint32_t id) { return !Holds(revoked, id); });
        if (after.size() == before.size()) return Result::Unchanged;
        // Refused only when this revoke actually drops modify and no other login holds it.
        if (Holds(before, CAcsUser::kPermissionModify) && !Holds(after, CAcsUser::kPermissionModify) &&
            OtherAdministrators(loginName) == 0)
            return Result::LastAdministrator;
        for (const auto permission : revoked) {
            // Identifiers the user does not hold are skipped; each held one deletes its single
            // matching row.
            if (!Holds(before, permission)) continue;
            CQelUserPermissionSet rows(m_database);
            rows.SetLoginNameFilter(loginName);
            rows.SetPermissionFilter(static_cast<std::int32_t>(permission));
            rows.Open();
            if (!rows.IsEOF()) rows.Delete();
        }
        return Result::Done;
    });
    if (result == Result::Done)
        Audit(korva::UserTranOperation::Modified, korva::base::Format(u"%s(%s) to %s(%s)", loginName,
                                                                      PermissionNames(before), loginName,
                                                                      PermissionNames(after)));
    return result;
}

std::optional<std::vector<std::uint32_t>> CAcsUserAdministration::ParsePermissions(const std::u16string& text) {
    std::vector<std::uint32_t> ids;
    std::size_t start = 0;
    // Loops while start <= size so that the word after the last comma, or the whole text when
    // there is no comma, is read; find's npos is clamped to size. For "add,all": "add" ends at 3
    // and start becomes 4, then "all" ends at 7 and start becomes 8, ending the loop. An empty
    // text or a trailing comma gives an empty word and so nullopt.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(u',', start), text.size());
        const std::u16string word = text.substr(start, comma - start);
        if (word == u"all") {
            ids.insert(ids.end(), CAcsUser::ConfigurationPermissions().begin(), CAcsUser::ConfigurationPermissions().end());
        } else {
            const auto found = std::find_if(std::begin(kWords), std::end(kWords),
                                            [&](const PermissionWord& w) { return word == w.word; });
            if (found == std::end(kWords)) return std::nullopt;
            ids.push_back(found->id);
        }
        start = comma + 1;
    }
    // Duplicates collapse, so "add,add" gives a single identifier.
    return Sorted(ids);
}

std::u16string CAcsUserAdministration::PermissionNames(const std::vector<std::uint32_t>& permissions) {
    std::u16string names;
    for (const auto id : permissions) {
        if (!names.empty()) names += u',';
        const auto found = std::find_if(std::begin(kWords), std::end(kWords),
                                        [&](const PermissionWord& w) { return w.id == id; });
        // The list's order is kept, and identifiers missing from the table print as eight hex
        // digits, so 42 becomes 0x0000002a.
        names += found != std::end(kWords) ? std::u16string(found->word) : korva::base::Format(u"0x%08x", id);
    }
    return names;
}
