/*
 * Finds or creates the workstation row that a device is attached to, and looks up workstation
 * names by identifier. Resolve and NameOf read through a workstation recordset. Store inserts a
 * row only for a workstation that Resolve created, so the expected order is Resolve, then Store
 * inside the caller's write.
 */
#include "devices/moxDeviceWorkstation.h"

#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DBException.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/WorkstationSet.h"

namespace {

// The identifier type passed to GetNextID for workstation rows.
constexpr int kWorkstationIdType = 18;

}  // namespace

CmoxDeviceWorkstation CmoxDeviceWorkstation::Resolve(CQelDatabase* db, const CAcsUser& user,
                                                     const std::u16string& name) {
    {
        // The inner block destroys the recordset before the identifier generator is created, so no
        // workstation query is open while an identifier is taken.
        CWorkstationSet workstations(db);
        workstations.SetNameFilter(name.c_str(), CMultiFilterRecordset::paramEqual);
        workstations.Open(-1, nullptr, 0);
        if (!workstations.IsEOF())
            return CmoxDeviceWorkstation(workstations.m_ID, korva::base::TrimRight(workstations.m_NAME), false);
    }
    CQelIDGenerator generator(db, user.SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    const std::int32_t id = generator.GetNextID(kWorkstationIdType, -1);
    // A non-positive identifier gives id -1 and isNew false, so Store later inserts nothing for
    // it.
    return CmoxDeviceWorkstation(id > 0 ? id : -1, name, id > 0);
}

std::u16string CmoxDeviceWorkstation::NameOf(CQelDatabase* db, std::int32_t id) {
    try {
        CWorkstationSet workstations(db);
        workstations.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        workstations.Open(-1, nullptr, 0);
        return workstations.IsEOF() ? std::u16string() : korva::base::TrimRight(workstations.m_NAME);
    } catch (const CDBException&) {
        return {};
    }
}

void CmoxDeviceWorkstation::Store(CQelDatabase* db, const CAcsUser& user) const {
    // A workstation found by Resolve, or one without an identifier, returns here without touching
    // the database.
    if (!m_isNew) return;
    CWorkstationSet workstations(db);
    workstations.SetIDFilter(m_id, CMultiFilterRecordset::paramEqual);
    // The recordset is opened filtered on the new identifier so that AddNew has an open set to
    // append to.
    workstations.Open(-1, nullptr, 0);
    workstations.AddNew();
    workstations.m_ID = m_id;
    workstations.m_NAME = m_name;
    workstations.m_WRKSTATIONTYPE = 0;
    workstations.m_QEL_DBID = user.SystemOptions().QelDBID();
    workstations.Update();
    workstations.Close();
}
