/*
 * Writes configuration rows with caller-chosen identifiers through the library's record sets, one
 * InsertRow per row. The test therefore controls every key and can point rows at each other, or at
 * rows that do not exist. SetSystemSetting instead edits a QEL_CONFIG row in place or adds it.
 */
#include "support/StoredRecipients.h"

#include "host/data/QelConfigSet.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "support/InsertRow.h"

namespace korva::test {

void StoredRecipients::AddWorkstation(std::int32_t id, const std::u16string& name) {
    InsertRow<CWorkstationSet>(*m_database, [&](CWorkstationSet& set) {
        set.m_ID = id;
        set.m_NAME = name;
    });
}

void StoredRecipients::AddDevice(std::int32_t id, const std::u16string& name, std::int32_t workstation,
                                 std::int32_t type) {
    InsertRow<CmoxDeviceRecordSet>(*m_database, [&](CmoxDeviceRecordSet& set) {
        set.m_MOX_DEVICEID = id;
        set.m_NAME = name;
        set.m_DEVICEID_WORKSTATION = workstation;
        set.m_MOX_DEVICETYPE = type;
        // The password is written as NULL; fields not set here keep whatever the record set starts
        // with.
        set.SetFieldNull(&set.m_PASSWORD);
    });
}

void StoredRecipients::AddRecipient(std::int32_t id, const std::u16string& lastName, const std::u16string& firstName,
                                    const std::u16string& midName, int qelDBID) {
    InsertRow<CmoxRecipientRecordSet>(*m_database, [&](CmoxRecipientRecordSet& set) {
        set.m_MOX_RECIPIENTID = id;
        set.m_LASTNAME = lastName;
        set.m_FIRSTNAME = firstName;
        set.m_MIDNAME = midName;
        set.m_QEL_DBID = qelDBID;
    });
}

void StoredRecipients::AddAddress(std::int32_t id, std::int32_t recipient, const std::u16string& address,
                                  moxAddressType type, std::int32_t device, const std::u16string& description) {
    InsertRow<CmoxRecipientAddressRecordSet>(*m_database, [&](CmoxRecipientAddressRecordSet& set) {
        set.m_MOX_RECIPIENTADDRESSID = id;
        set.m_MOX_RECIPIENTID = recipient;
        set.m_ADDRESS = address;
        set.m_ADDRESSTYPE = type;
        set.m_MOX_DEVICEID = device;
        // The field is assigned first and then nulled, so device 0 is stored as NULL.
        if (device == 0) set.SetFieldNull(&set.m_MOX_DEVICEID);
        set.m_DESCRIPTION = description;
    });
}

void StoredRecipients::SetSystemSetting(std::int32_t setting, std::int32_t value) {
    CQelConfigSet set(m_database);
    set.SetSettingFilter(setting);
    set.Open();
    // With no row for the setting yet, adds one carrying its id; otherwise edits the existing row,
    // and Update writes either.
    if (set.IsEOF()) {
        set.AddNew();
        set.m_SETTINGID = setting;
    } else {
        set.Edit();
    }
    set.m_VALUE = value;
    set.Update();
}

}  // namespace korva::test
