#pragma once
// Recipients, their addresses, the devices that deliver them and the workstations that host the
// devices, written with the library's record sets into a test database: what an administrator's
// pages would have stored.
//
//     korva::test::StoredRecipients stored(&Db());
//     stored.AddWorkstation(1, u"ALARMSRV");
//     stored.AddDevice(10, u"Mail", 1, moxDeviceEmail);
//     stored.AddRecipient(100, u"Lee", u"Ann");
//     stored.AddAddress(1000, 100, u"ann@example.com", moxAddressEmail, 10, u"Office");

#include <cstdint>
#include <string>

#include "host/data/QelDatabase.h"
#include "recipients/moxRecipientAddress.h"

namespace korva::test {

class StoredRecipients {
public:
    explicit StoredRecipients(CQelDatabase* database) : m_database(database) {}

    void AddWorkstation(std::int32_t id, const std::u16string& name);
    // A device of `type` (moxDeviceType) on `workstation` (which need not exist).
    void AddDevice(std::int32_t id, const std::u16string& name, std::int32_t workstation, std::int32_t type);
    void AddRecipient(std::int32_t id, const std::u16string& lastName, const std::u16string& firstName = u"",
                      const std::u16string& midName = u"", int qelDBID = 1);
    // device 0 stores no device (a NULL MOX_DEVICEID).
    void AddAddress(std::int32_t id, std::int32_t recipient, const std::u16string& address, moxAddressType type,
                    std::int32_t device, const std::u16string& description = u"");
    // Sets system setting `setting` (QEL_CONFIG) to `value`.
    void SetSystemSetting(std::int32_t setting, std::int32_t value);

private:
    CQelDatabase* m_database;
};

}  // namespace korva::test
