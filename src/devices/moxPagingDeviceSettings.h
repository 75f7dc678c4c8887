#pragma once
// The paging devices (MOX_DEVICE rows of type 2) as an administrator manages them: what the
// paging devices page and `mox paging-device` share. List shows the devices of every installation;
// Validate checks a device's fields and reports every failing one; Add, Modify and Delete write a
// device, its workstation when that is new, and the audit entry in one transaction, so a failure
// leaves nothing behind. Only devices of the user's own installation may be changed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/data/InstallationRows.h"

class CAcsUser;
class CQelDatabase;

// The fields as the page's edits hold them, as typed.
struct CmoxPagingDeviceFields {
    std::u16string name;
    std::u16string workstation;
    std::u16string spoolerDir;
};

// One listed device.
struct CmoxPagingDeviceRow {
    std::int32_t id = 0;
    std::u16string name;
    std::u16string workstation;
    std::u16string spoolerDir;
    std::int32_t qelDBID = 0;  // the installation the device belongs to
};

class CmoxPagingDeviceSettings {
public:
    enum class Field { Name, Workstation, SpoolerDir };
    struct Failure {
        std::uint32_t stringId;  // the resource string that explains it
        Field field;             // the field to correct
    };
    enum class Result {
        Done,
        NotFound,      // the device is gone (deleted meanwhile)
        NotPermitted,  // the user lacks the permission, or the device is another installation's
        NoIdentifier,  // no identifier could be generated; nothing was written
    };

    // Works on `database` for the installation of `user` (both kept, not owned). The audit entry
    // goes to the application's database, which must be `database` for it to share the transaction.
    CmoxPagingDeviceSettings(CQelDatabase* database, const CAcsUser* user);

    // The paging devices of every installation, in the database's order; each with the name of
    // its workstation (a device whose workstation row is gone is not listed).
    std::vector<CmoxPagingDeviceRow> List() const;

    // Every failing check, in order: the name (empty, or already used by another listed device,
    // letters compared without case), the workstation (empty; a name longer than a computer name
    // is shortened in `fields` with a notice), the spooler directory (empty). `modifiedId` is the
    // device being modified, or nullopt when adding.
    static std::vector<Failure> Validate(CmoxPagingDeviceFields& fields, const std::vector<CmoxPagingDeviceRow>& listed,
                                         std::optional<std::int32_t> modifiedId);

    // Whether the user may modify or delete device `id`: the permission, and the device belongs
    // to this installation (asked once per device for the life of this object).
    bool CanModify(std::int32_t id);
    bool CanDelete(std::int32_t id);

    // Writes validated fields. Database failures roll the whole operation back and raise
    // CDBException. `added` receives the new device as listed.
    Result Add(const CmoxPagingDeviceFields& fields, CmoxPagingDeviceRow* added = nullptr);
    Result Modify(std::int32_t id, const CmoxPagingDeviceFields& fields, CmoxPagingDeviceRow* modified = nullptr);
    Result Delete(std::int32_t id);

private:
    bool BelongsHere(std::int32_t id) const;

    CQelDatabase* m_database;
    const CAcsUser* m_user;
    korva::host::data::AnswerCache m_modifyCache;
    korva::host::data::AnswerCache m_deleteCache;
};
