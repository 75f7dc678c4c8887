/*
 * Writes the rows a notification test needs through the library's record sets, taking the keys of
 * workstations, devices, recipients, addresses and messages from the database's identifier
 * generator. A test adds a workstation, then devices on it, then recipients whose addresses name a
 * device, then messages that list those address identifiers. Link then ties a message to an alarm,
 * and each Add method returns the identifier that a later step takes. EnqueueBurst instead puts
 * many notifications straight into the outbox, bypassing the stored messages.
 */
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
#include "support/InsertRow.h"

namespace korva::test {

// A new generator is made for each identifier; a result of zero or below becomes a runtime_error
// naming the id type, so the test stops before writing a row with an unusable key.
std::int32_t NotificationFixture::NextId(int idType) {
    CQelIDGenerator generator(&m_db, CQelAcsSystemOptions(0), nullptr);
    const std::int32_t id = generator.GetNextID(idType, -1);
    if (id <= 0) throw std::runtime_error("no identifier of id type " + std::to_string(idType));
    return id;
}

std::int32_t NotificationFixture::AddWorkstation(const std::u16string& name) {
    const std::int32_t id = NextId(18);
    InsertRow<CWorkstationSet>(m_db, [&](CWorkstationSet& set) {
        set.m_ID = id;
        set.m_NAME = name;
    });
    return id;
}

// Writes the fields common to every device first and calls fillTypeFields last, so it sets the
// fields of its type and could also overwrite a common one.
template <class Fill>
std::int32_t NotificationFixture::AddDevice(const std::u16string& name, std::int32_t workstationId,
                                            std::int32_t deviceType, Fill&& fillTypeFields) {
    const std::int32_t id = NextId(58);
    InsertRow<CmoxDeviceRecordSet>(m_db, [&](CmoxDeviceRecordSet& set) {
        set.m_MOX_DEVICEID = id;
        set.m_NAME = name;
        set.m_DEVICEID_WORKSTATION = workstationId;
        set.m_MOX_DEVICETYPE = deviceType;
        fillTypeFields(set);
    });
    return id;
}

std::int32_t NotificationFixture::AddPagingDevice(const std::u16string& name, std::int32_t workstationId,
                                                  const std::u16string& spoolDir) {
    return AddDevice(name, workstationId, 2, [&](CmoxDeviceRecordSet& set) { set.m_SPOOLERDIR = spoolDir; });
}

std::int32_t NotificationFixture::AddEmailDevice(const std::u16string& name, std::int32_t workstationId,
                                                 const std::u16string& host, int port) {
    // Type 3 gets host and port plus a fixed sender address that every e-mail device of this
    // fixture shares.
    return AddDevice(name, workstationId, 3, [&](CmoxDeviceRecordSet& set) {
        set.m_HOST = host;
        set.m_PORTNUM = port;
        set.m_SENDERADDRESS = u"alarms@site.example.com";
    });
}

std::int32_t NotificationFixture::AddRecipient(const std::u16string& first, const std::u16string& last,
                                               std::int32_t addressType, const std::u16string& address,
                                               std::int32_t deviceId) {
    // Writes the recipient, then one address row pointing at it; the address identifier is
    // returned rather than the recipient's, because AddMessage takes address identifiers.
    const std::int32_t recipientId = NextId(59);
    InsertRow<CmoxRecipientRecordSet>(m_db, [&](CmoxRecipientRecordSet& set) {
        set.m_MOX_RECIPIENTID = recipientId;
        set.m_FIRSTNAME = first;
        set.m_LASTNAME = last;
    });
    const std::int32_t addressId = NextId(60);
    InsertRow<CmoxRecipientAddressRecordSet>(m_db, [&](CmoxRecipientAddressRecordSet& set) {
        set.m_MOX_RECIPIENTADDRESSID = addressId;
        set.m_MOX_RECIPIENTID = recipientId;
        set.m_ADDRESS = address;
        set.m_ADDRESSTYPE = addressType;
        set.m_MOX_DEVICEID = deviceId;
    });
    return addressId;
}

std::int32_t NotificationFixture::AddMessage(const std::u16string& description, const std::u16string& data,
                                             const std::vector<std::int32_t>& addressIds) {
    const std::int32_t id = NextId(61);
    InsertRow<CmoxMessageRecordSet>(m_db, [&](CmoxMessageRecordSet& set) {
        set.m_MOX_MESSAGEID = id;
        set.m_DESCRIPTION = description;
        set.m_MOX_DATA = data;
    });
    // One message-recipient row per address identifier, all carrying this message's id; an empty
    // list leaves a message with no recipients.
    for (const std::int32_t addressId : addressIds) {
        InsertRow<CmoxMessageRecipientRecordSet>(m_db, [&](CmoxMessageRecipientRecordSet& set) {
            set.m_MOX_MESSAGEID = id;
            set.m_MOX_RECIPIENTADDRESSID = addressId;
        });
    }
    return id;
}

void NotificationFixture::Link(std::int32_t alarmId, std::int32_t messageId, std::int32_t sendWhen,
                               std::int32_t timeout, std::int32_t priority) {
    // Writes a single link row; the alarm identifier comes from the caller, as no identifier is
    // generated here.
    InsertRow<CmoxAlarmMessageLinkRecordSet>(m_db, [&](CmoxAlarmMessageLinkRecordSet& set) {
        set.m_ALARMID = alarmId;
        set.m_MOX_MESSAGEID = messageId;
        set.m_SENDWHEN = sendWhen;
        set.m_MOX_TIMEOUT = timeout;
        set.m_MOX_PRIORITY = priority;
    });
}

std::string NotificationFixture::BurstAddress(int n) { return "n" + std::to_string(n) + "@burst.example.com"; }

void NotificationFixture::EnqueueBurst(int count, std::int32_t deviceId, const std::u16string& workstation,
                                       std::int32_t priority, const std::u16string& data) {
    // All entries are built first and handed to one Enqueue call; a count of zero or less hands it
    // an empty list.
    std::vector<CmoxOutboxEntry> entries;
    for (int i = 0; i < count; ++i) {
        CmoxOutboxEntry e;
        e.eventId = u"burst";
        // The i-th entry's address is BurstAddress(i) converted from UTF-8, so a test can match
        // delivered mail back to its index; all entries share the event id "burst".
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
