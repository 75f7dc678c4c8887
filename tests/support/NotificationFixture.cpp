#include "support/NotificationFixture.h"

#include <stdexcept>

#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "messages/moxAlarmMessageLinkRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "server/moxOutbox.h"

namespace korva::test {

std::int32_t NotificationFixture::NextId(int idType) {
    CQelIDGenerator generator(&m_db, CQelAcsSystemOptions(0), nullptr);
    const std::int32_t id = generator.GetNextID(idType, -1);
    if (id <= 0) throw std::runtime_error("no identifier of id type " + std::to_string(idType));
    return id;
}

std::int32_t NotificationFixture::AddWorkstation(const std::u16string& name) {
    const std::int32_t id = NextId(18);
    CWorkstationSet set(&m_db);
    set.Open();
    set.AddNew();
    set.m_ID = id;
    set.m_NAME = name;
    set.Update();
    return id;
}

std::int32_t NotificationFixture::AddPagingDevice(const std::u16string& name, std::int32_t workstationId,
                                                  const std::u16string& spoolDir) {
    const std::int32_t id = NextId(58);
    CmoxDeviceRecordSet set(&m_db);
    set.Open();
    set.AddNew();
    set.m_MOX_DEVICEID = id;
    set.m_NAME = name;
    set.m_DEVICEID_WORKSTATION = workstationId;
    set.m_MOX_DEVICETYPE = 2;
    set.m_SPOOLERDIR = spoolDir;
    set.Update();
    return id;
}

std::int32_t NotificationFixture::AddEmailDevice(const std::u16string& name, std::int32_t workstationId,
                                                 const std::u16string& host, int port) {
    const std::int32_t id = NextId(58);
    CmoxDeviceRecordSet set(&m_db);
    set.Open();
    set.AddNew();
    set.m_MOX_DEVICEID = id;
    set.m_NAME = name;
    set.m_DEVICEID_WORKSTATION = workstationId;
    set.m_MOX_DEVICETYPE = 3;
    set.m_HOST = host;
    set.m_PORTNUM = port;
    set.m_SENDERADDRESS = u"alarms@site.example.com";
    set.Update();
    return id;
}

std::int32_t NotificationFixture::AddRecipient(const std::u16string& first, const std::u16string& last,
                                               std::int32_t addressType, const std::u16string& address,
                                               std::int32_t deviceId) {
    const std::int32_t recipientId = NextId(59);
    {
        CmoxRecipientRecordSet set(&m_db);
        set.Open();
        set.AddNew();
        set.m_MOX_RECIPIENTID = recipientId;
        set.m_FIRSTNAME = first;
        set.m_LASTNAME = last;
        set.Update();
    }
    const std::int32_t addressId = NextId(60);
    CmoxRecipientAddressRecordSet set(&m_db);
    set.Open();
    set.AddNew();
    set.m_MOX_RECIPIENTADDRESSID = addressId;
    set.m_MOX_RECIPIENTID = recipientId;
    set.m_ADDRESS = address;
    set.m_ADDRESSTYPE = addressType;
    set.m_MOX_DEVICEID = deviceId;
    set.Update();
    return addressId;
}

std::int32_t NotificationFixture::AddMessage(const std::u16string& description, const std::u16string& data,
                                             const std::vector<std::int32_t>& addressIds) {
    const std::int32_t id = NextId(61);
    {
        CmoxMessageRecordSet set(&m_db);
        set.Open();
        set.AddNew();
        set.m_MOX_MESSAGEID = id;
        set.m_DESCRIPTION = description;
        set.m_MOX_DATA = data;
        set.Update();
    }
    CmoxMessageRecipientRecordSet set(&m_db);
    set.Open();
    for (const std::int32_t addressId : addressIds) {
        set.AddNew();
        set.m_MOX_MESSAGEID = id;
        set.m_MOX_RECIPIENTADDRESSID = addressId;
        set.Update();
    }
    return id;
}

void NotificationFixture::Link(std::int32_t alarmId, std::int32_t messageId, std::int32_t sendWhen,
                               std::int32_t timeout, std::int32_t priority) {
    CmoxAlarmMessageLinkRecordSet set(&m_db);
    set.Open();
    set.AddNew();
    set.m_ALARMID = alarmId;
    set.m_MOX_MESSAGEID = messageId;
    set.m_SENDWHEN = sendWhen;
    set.m_MOX_TIMEOUT = timeout;
    set.m_MOX_PRIORITY = priority;
    set.Update();
}

std::string NotificationFixture::BurstAddress(int n) { return "n" + std::to_string(n) + "@burst.example.com"; }

void NotificationFixture::EnqueueBurst(int count, std::int32_t deviceId, const std::u16string& workstation,
                                       std::int32_t priority, const std::u16string& data) {
    std::vector<CmoxOutboxEntry> entries;
    for (int i = 0; i < count; ++i) {
        CmoxOutboxEntry e;
        e.eventId = u"burst";
        e.address = korva::base::FromUtf8(BurstAddress(i));
        e.deviceId = deviceId;
        e.workstation = workstation;
        e.priority = priority;
        e.data = data;
        entries.push_back(std::move(e));
    }
    CmoxOutbox(m_db).Enqueue(entries);
}

}  // namespace korva::test
