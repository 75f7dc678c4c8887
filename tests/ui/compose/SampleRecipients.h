#pragma once
// The stored recipients that the composition tests choose from: two servers, a mail and a pager
// device on them, a device whose workstation is gone, and addresses with and without a server.
//
//   1000 Ann M Lee, Office   e-mail  device 10 on ALARMSRV   (names stored with blanks around)
//   1001 Ann M Lee, Pager    pager   device 20 on PAGESRV
//   1002 Bo Chan             e-mail  no device
//   1003 Site Other          e-mail  device 10, recipient of installation 2
//   1004 Bo Chan             e-mail  device 30, whose workstation is missing
//   1005 Tom Lee             e-mail  device 10

#include "devices/moxDevice.h"
#include "support/StoredRecipients.h"

namespace korva::test {

inline void StoreSampleRecipients(CQelDatabase* db) {
    StoredRecipients stored(db);
    stored.AddWorkstation(1, u"  ALARMSRV ");
    stored.AddWorkstation(2, u"PAGESRV");
    stored.AddDevice(10, u"Mail", 1, moxDeviceEmail);
    stored.AddDevice(20, u"Pager", 2, moxDevicePaging);
    stored.AddDevice(30, u"Lost", 99, moxDeviceEmail);
    stored.AddRecipient(100, u" Lee ", u" Ann ", u" M  ");
    stored.AddRecipient(101, u"Chan", u"Bo");
    stored.AddRecipient(102, u"Other", u"Site", u"", 2);
    stored.AddRecipient(103, u"Lee", u"Tom");
    stored.AddAddress(1000, 100, u" ann@site.example ", moxAddressEmail, 10, u" Office ");
    stored.AddAddress(1001, 100, u"555-0101", moxAddressPaging, 20, u"Pager");
    stored.AddAddress(1002, 101, u"bo@site.example", moxAddressEmail, 0);
    stored.AddAddress(1003, 102, u"other@site.example", moxAddressEmail, 10);
    stored.AddAddress(1004, 101, u"bo2@site.example", moxAddressEmail, 30);
    stored.AddAddress(1005, 103, u"tom@site.example", moxAddressEmail, 10);
}

}  // namespace korva::test
