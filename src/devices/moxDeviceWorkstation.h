#pragma once
// The workstation (WRKSTATION row) a device runs on, named by the administrator: an existing row
// of that name, or a new one made on first use. Finding and storing are two steps, so that a new
// row can be inserted inside the transaction that writes the device, while its identifier is
// taken before (the identifier generator works outside transactions).

#include <cstdint>
#include <string>

class CAcsUser;
class CQelDatabase;

class CmoxDeviceWorkstation {
public:
    // The workstation named exactly `name`; when there is none, a new one with a fresh identifier
    // (of id type 18), not stored yet. The identifier is -1 when none could be generated.
    static CmoxDeviceWorkstation Resolve(CQelDatabase* db, const CAcsUser& user, const std::u16string& name);
    // The name of workstation `id`, trimmed on the right; empty when there is none, also when
    // the database fails.
    static std::u16string NameOf(CQelDatabase* db, std::int32_t id);

    // Inserts the row of a new workstation (with the user's installation); nothing for a found one.
    // Database failures raise CDBException.
    void Store(CQelDatabase* db, const CAcsUser& user) const;

    std::int32_t GetID() const noexcept { return m_id; }
    const std::u16string& GetName() const noexcept { return m_name; }
    bool IsNew() const noexcept { return m_isNew; }

private:
    CmoxDeviceWorkstation(std::int32_t id, std::u16string name, bool isNew)
        : m_id(id), m_name(std::move(name)), m_isNew(isNew) {}

    std::int32_t m_id;
    std::u16string m_name;
    bool m_isNew;
};
