/*
 * Lists, checks and writes paging device rows. List reads the device-workstation join and then the
 * plain device rows, to attach each device's installation. Validate checks fields against that
 * list without touching the database. Add, Modify and Delete each test the user's permission first
 * and resolve the workstation outside the transaction. They then write the workstation, the device
 * row and the audit entry inside one RunInTransaction, where Modify and Delete also refuse a
 * missing row or a row of another installation. CanModify and CanDelete pair the permission with a
 * per-device installation check answered through a cache.
 */
#include "devices/moxPagingDeviceSettings.h"

#include <unordered_map>

#include "base/Format.h"
#include "base/WideString.h"
#include "devices/moxDevice.h"
#include "devices/moxDeviceWorkstation.h"
#include "devices/moxDeviceWorkstationJoinSet.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/app/SysInfo.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/moxDeviceRecordSet.h"
#include "MOXResources.h"

using korva::base::Format;
using korva::base::Trim;
using korva::base::TrimRight;
using korva::host::data::AuditInTransaction;
using korva::host::data::RunInTransaction;

namespace {

constexpr int kDeviceIdType = 58;
// Workstation names longer than 15 characters are cut to this length in the caller's fields.
constexpr std::size_t kComputerNameLength = 15;

enum StringId : std::uint32_t {
    kNameMissing = 11197,
    kComputerNameCaption = 11206,
    kWorkstationMissing = 27325,
    kSpoolerDirMissing = 27327,
    kNameUsed = 27329,
};

// The device row of `id`, opened for writing; IsEOF when it is gone.
void OpenDevice(CmoxDeviceRecordSet& devices, std::int32_t id) {
    // Add calls this with an identifier that was just generated, so there the set is empty and
    // serves only for AddNew.
    devices.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
    devices.Open(-1, nullptr, 0);
}

}  // namespace

CmoxPagingDeviceSettings::CmoxPagingDeviceSettings(CQelDatabase* database, const CAcsUser* user)
    : m_database(database), m_user(user) {}

// Two passes over the database: the join gives the names, and a plain read of MOX_DEVICE gives
// each device's QelDBID, which the join set does not carry.
std::vector<CmoxPagingDeviceRow> CmoxPagingDeviceSettings::List() const {
    CmoxDeviceWorkstationJoinSet devices(m_database);
    devices.SetDeviceTypeFilter(moxDevicePaging, CMultiFilterRecordset::paramEqual);
    devices.AppendJoinFilter();
    devices.Open(-1, nullptr, 0);
    std::vector<CmoxPagingDeviceRow> listed;
    for (; !devices.IsEOF(); devices.MoveNext())
        listed.push_back({devices.m_MOX_DEVICEID, devices.m_NAME, devices.m_WRKSTATION_NAME, devices.m_SPOOLERDIR, 0});
    devices.Close();

    // The join does not carry the installation; one pass over the device rows adds it.
    std::unordered_map<std::int32_t, std::int32_t> installations;
    CmoxDeviceRecordSet rows(m_database);
    rows.SetDeviceTypeFilter(moxDevicePaging, CMultiFilterRecordset::paramEqual);
    rows.Open(-1, nullptr, 0);
    // emplace keeps the first QelDBID seen for an identifier.
    for (; !rows.IsEOF(); rows.MoveNext()) installations.emplace(rows.m_MOX_DEVICEID, rows.m_QEL_DBID);
    rows.Close();
    // operator[] gives 0 to a listed device that the second pass did not return.
    for (auto& device : listed) device.qelDBID = installations[device.id];
    return listed;
}

// Unlike the e-mail settings, this check collects every failure instead of stopping at the first
// one.
std::vector<CmoxPagingDeviceSettings::Failure> CmoxPagingDeviceSettings::Validate(
    CmoxPagingDeviceFields& fields, const std::vector<CmoxPagingDeviceRow>& listed,
    std::optional<std::int32_t> modifiedId) {
    std::vector<Failure> failures;
    const std::u16string name = Trim(fields.name);
    if (name.empty()) {
        failures.push_back({kNameMissing, Field::Name});
    } else {
        // The first listed device of that name decides, as the list's own search finds it.
        for (const auto& device : listed) {
            if (!korva::base::EqualsNoCase(device.name, name)) continue;
            // When adding, modifiedId is nullopt, so any listed device with that name fails the
            // check.
            if (!modifiedId || device.id != *modifiedId) failures.push_back({kNameUsed, Field::Name});
            break;
        }
    }
    if (Trim(fields.workstation).empty()) {
        failures.push_back({kWorkstationMissing, Field::Workstation});
    } else {
        // Runs only for a non-empty name and may rewrite fields.workstation, which Add and Modify
        // then resolve.
        korva::utility::SysInfo::TruncteToNETBIOSNameWithMessage(
            fields.workstation, true, korva::resources::LoadString(kComputerNameCaption), kComputerNameLength);
    }
    if (Trim(fields.spoolerDir).empty()) failures.push_back({kSpoolerDirMissing, Field::SpoolerDir});
    return failures;
}

bool CmoxPagingDeviceSettings::BelongsHere(std::int32_t id) const {
    // Asks with the user's own QelDBID, which is the installation that Modify and Delete also
    // compare against.
    return korva::host::data::BelongsToInstallation<CmoxDeviceRecordSet>(m_database, id,
                                                                         m_user->SystemOptions().QelDBID());
}

// The && short-circuit keeps the cache from being asked while the permission is missing. The
// modify and delete caches are separate, so each asks once per device for itself.
bool CmoxPagingDeviceSettings::CanModify(std::int32_t id) {
    return m_user->HasPermission(CAcsUser::kPermissionModify) &&
           m_modifyCache.Get(id, [&] { return BelongsHere(id); });
}

bool CmoxPagingDeviceSettings::CanDelete(std::int32_t id) {
    return m_user->HasPermission(CAcsUser::kPermissionDelete) &&
           m_deleteCache.Get(id, [&] { return BelongsHere(id); });
}

CmoxPagingDeviceSettings::Result CmoxPagingDeviceSettings::Add(const CmoxPagingDeviceFields& fields,
                                                               CmoxPagingDeviceRow* added) {
    // The permission is tested before an identifier is drawn, so a refused user consumes none.
    if (!m_user->HasPermission(CAcsUser::kPermissionAdd)) return Result::NotPermitted;
    CQelIDGenerator generator(m_database, m_user->SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    const std::int32_t id = generator.GetNextID(kDeviceIdType, -1);
    if (id <= 0) return Result::NoIdentifier;
    const auto workstation = CmoxDeviceWorkstation::Resolve(m_database, *m_user, fields.workstation);
    // The workstation is only resolved here; if it has no identifier, nothing is written.
    if (workstation.GetID() <= 0) return Result::NoIdentifier;

    // Built before the transaction from the trimmed text and the resolved workstation's name, so
    // the audit entry and `added` show the same values.
    CmoxPagingDeviceRow device{id, TrimRight(fields.name), TrimRight(workstation.GetName()), TrimRight(fields.spoolerDir),
                               m_user->SystemOptions().QelDBID()};
    RunInTransaction(*m_database, [&] {
        // The workstation is stored inside the transaction, so a failing device insert also takes
        // a new workstation back.
        workstation.Store(m_database, *m_user);
        CmoxDeviceRecordSet devices(m_database);
        OpenDevice(devices, id);
        devices.AddNew();
        devices.m_MOX_DEVICEID = id;
        devices.m_MOX_DEVICETYPE = moxDevicePaging;
        devices.m_PORTTYPE = 0;
        devices.m_QEL_DBID = m_user->SystemOptions().QelDBID();
        devices.m_NAME = device.name;
        devices.m_DEVICEID_WORKSTATION = workstation.GetID();
        devices.m_SPOOLERDIR = device.spoolerDir;
        devices.Update();
        devices.Close();
        AuditInTransaction(korva::UserTranOperation::Added, korva::UserTranObject::Device,
                           Format(u"%s(%d,%s,%s)", device.name, id, device.workstation, device.spoolerDir));
    });
    // Reached only when the transaction body did not throw.
    if (added) *added = device;
    return Result::Done;
}

CmoxPagingDeviceSettings::Result CmoxPagingDeviceSettings::Modify(std::int32_t id,
                                                                  const CmoxPagingDeviceFields& fields,
                                                                  CmoxPagingDeviceRow* modified) {
    if (!m_user->HasPermission(CAcsUser::kPermissionModify)) return Result::NotPermitted;
    // Resolve happens outside the transaction; Store is deferred until the row checks below pass,
    // so a missing or foreign row writes nothing.
    const auto workstation = CmoxDeviceWorkstation::Resolve(m_database, *m_user, fields.workstation);
    if (workstation.GetID() <= 0) return Result::NoIdentifier;

    Result result = Result::Done;
    CmoxPagingDeviceRow after{id, TrimRight(fields.name), TrimRight(workstation.GetName()), TrimRight(fields.spoolerDir),
                              m_user->SystemOptions().QelDBID()};
    // The body cannot return a value, so the outcome travels through the captured result.
    RunInTransaction(*m_database, [&] {
        CmoxDeviceRecordSet devices(m_database);
        OpenDevice(devices, id);
        if (devices.IsEOF()) {
            result = Result::NotFound;
            return;
        }
        // The installation is checked against the row as read inside the transaction, whatever
        // CanModify answered earlier.
        if (devices.m_QEL_DBID != m_user->SystemOptions().QelDBID()) {
            result = Result::NotPermitted;
            return;
        }
        // Read before Edit; the old workstation is looked up by its identifier so the entry shows
        // a name.
        const CmoxPagingDeviceRow before{id, TrimRight(devices.m_NAME),
                                         CmoxDeviceWorkstation::NameOf(m_database, devices.m_DEVICEID_WORKSTATION),
                                         TrimRight(devices.m_SPOOLERDIR), devices.m_QEL_DBID};
        workstation.Store(m_database, *m_user);
        devices.Edit();
        devices.m_NAME = after.name;
        devices.m_DEVICEID_WORKSTATION = workstation.GetID();
        devices.m_SPOOLERDIR = after.spoolerDir;
        devices.Update();
        devices.Close();
        AuditInTransaction(korva::UserTranOperation::Modified, korva::UserTranObject::Device,
                           Format(u"%s(%d,%s,%s) to %s(%d,%s,%s)", before.name, id, before.workstation,
                                  before.spoolerDir, after.name, id, after.workstation, after.spoolerDir));
    });
    // `modified` is filled only when the row was actually written.
    if (result == Result::Done && modified) *modified = after;
    return result;
}

CmoxPagingDeviceSettings::Result CmoxPagingDeviceSettings::Delete(std::int32_t id) {
    if (!m_user->HasPermission(CAcsUser::kPermissionDelete)) return Result::NotPermitted;
    Result result = Result::Done;
    RunInTransaction(*m_database, [&] {
        CmoxDeviceRecordSet devices(m_database);
        OpenDevice(devices, id);
        if (devices.IsEOF()) {
            result = Result::NotFound;
            return;
        }
        if (devices.m_QEL_DBID != m_user->SystemOptions().QelDBID()) {
            result = Result::NotPermitted;
            return;
        }
        // Captured before Delete, because the row's fields are no longer usable for the audit
        // entry afterwards.
        const std::u16string name = TrimRight(devices.m_NAME);
        devices.Delete();
        devices.Close();
        AuditInTransaction(korva::UserTranOperation::Deleted, korva::UserTranObject::Device,
                           Format(u"%s(%d)", name, id));
    });
    return result;
}
