/*
 * Turns one occurrence of an alarm into outbox entries. Raise opens a transaction, and Prepare
 * reads the alarm's message links for the requested send-when code. For each linked message,
 * Prepare fills in the message text, collects its recipient addresses and resolves each address to
 * a workstation and a device, either through the message-recipient workstation join or the
 * installation's default device. Raise then enqueues the entries and commits. Any misconfiguration
 * raises CmoxAlarmEventException with a readable reason, and Raise then rolls back so no entry is
 * queued.
 */
#include "server/moxAlarmEvent.h"

#include <map>
#include <optional>
#include <set>

#include "base/Format.h"
#include "base/WideString.h"
#include "host/data/QelDatabase.h"
#include "host/data/WorkstationSet.h"
#include "devices/moxDevice.h"
#include "host/data/moxDeviceRecordSet.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "messages/moxAlarmMessageLinkRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecipientWorkstationJoinSet.h"
#include "messages/moxMessageRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxAlarmEventException, CException)

namespace {

using korva::base::Format;
using korva::base::FromUtf8;

// Indexed by code minus moxSendWhenRaised's offset of one, so the order must follow the send-when
// codes from raised to cleared.
constexpr const char* kSendWhenNames[] = {"raised", "acknowledged", "cleared"};

// The columns of one alarm-message link row; timeout is in the same unit as the event time, which
// is seconds, since Prepare multiplies it by 1000 to get milliseconds.
struct Link {
    std::int32_t messageId;
    std::int32_t timeout;
    std::int32_t priority;
};

// No escaping: a quote inside the text stays as it is.
std::u16string Quoted(const std::u16string& text) { return u"'" + text + u"'"; }

// For "Ann", "", "Lee" this gives "Ann Lee", and with middle name "B" it gives "Ann B Lee"; all
// three empty trims to an empty string.
std::u16string DisplayName(const std::u16string& first, const std::u16string& middle, const std::u16string& last) {
    return korva::base::Trim(first + (middle.empty() ? u"" : u" " + middle) + u" " + last);
}

// The device that serves an address configured with the default device ("(Default)"): the first
// device of the address's type in this installation, as the e-mail agent takes the first e-mail
// device. Empty when the installation has none or it runs on no workstation.
struct DefaultDevice {
    std::int32_t id = 0;
    std::u16string workstation;
};
// Takes the first matching device in the recordset's order. A device whose workstation row is
// missing or has a blank name counts as no default, even if later devices would qualify.
std::optional<DefaultDevice> FindDefaultDevice(CQelDatabase& db, std::int32_t addressType, std::int32_t qelDBID) {
    CmoxDeviceRecordSet device(&db);
    device.SetDeviceTypeFilter(addressType);
    device.SetQelDBIDFilter(qelDBID);
    device.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (device.IsEOF()) return std::nullopt;
    CWorkstationSet workstation(&db);
    workstation.SetIDFilter(device.m_DEVICEID_WORKSTATION);
    workstation.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (workstation.IsEOF() || korva::base::Trim(workstation.m_NAME).empty()) return std::nullopt;
    return DefaultDevice{device.m_MOX_DEVICEID, workstation.m_NAME};
}

// Why the address `addressId` of message `messageId` dropped out of the join with its device,
// workstation and recipient.
std::u16string WhyUndeliverable(CQelDatabase& db, std::int32_t messageId, std::int32_t addressId) {
    CmoxRecipientAddressRecordSet address(&db);
    address.SetIDFilter(addressId);
    address.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (address.IsEOF())
        return Format(u"message %d goes to the recipient address %d, which no longer exists", messageId, addressId);
    const std::u16string what = Format(u"the address %s of message %d", Quoted(address.m_ADDRESS).c_str(), messageId);
    // Checked in the same order Prepare falls through. The final return is reached only when the
    // address, its device and the workstation all exist, so the recipient is what is left to
    // blame.
    if (address.IsFieldNull(&address.m_MOX_DEVICEID) || address.m_MOX_DEVICEID == 0)
        return what + u" goes through the default device, and this installation has no " +
               (address.m_ADDRESSTYPE == moxDevicePaging ? u"paging" : u"e-mail") +
               u" device on a workstation";
    CmoxDeviceRecordSet device(&db);
    device.SetIDFilter(address.m_MOX_DEVICEID);
    device.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (device.IsEOF()) return what + Format(u" names the device %d, which no longer exists", address.m_MOX_DEVICEID);
    CWorkstationSet workstation(&db);
    workstation.SetIDFilter(device.m_DEVICEID_WORKSTATION);
    workstation.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (workstation.IsEOF() || korva::base::Trim(workstation.m_NAME).empty())
        return what + u" goes through the device " + Quoted(device.m_NAME) + u", which has no workstation";
    return what + Format(u" belongs to no recipient (recipient %d is missing)", address.m_MOX_RECIPIENTID);
}

}  // namespace

std::string moxSendWhenName(std::int32_t code) {
    // The range check keeps the array index in bounds; any other code is shown as its number.
    if (code >= moxSendWhenRaised && code <= moxSendWhenCleared) return kSendWhenNames[code - 1];
    return std::to_string(code);
}

std::int32_t moxSendWhenFromText(const std::string& text) {
    for (std::int32_t code = moxSendWhenRaised; code <= moxSendWhenCleared; ++code) {
        // Accepts either the name or the decimal code, and returns 0 when neither matches a code
        // in range.
        if (text == kSendWhenNames[code - 1] || text == std::to_string(code)) return code;
    }
    return 0;
}

CmoxAlarmEvent::CmoxAlarmEvent(CQelDatabase& database, std::int32_t qelDBID)
    : m_database(database), m_qelDBID(qelDBID) {}

std::u16string CmoxAlarmEvent::FillInserts(const std::u16string& data, const std::u16string& text,
                                           std::int32_t alarmId, std::time_t when) {
    std::tm local{};
    char time[32] = {};
    // If localtime_r fails, the buffer stays zero-filled and the time insert is an empty string.
    if (localtime_r(&when, &local) != nullptr) std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &local);
    // The inserts are passed in order: the event text, the alarm id in decimal, then the local
    // time.
    return korva::base::FormatMessage(data, text, korva::base::Format(u"%d", alarmId),
                                     korva::base::FromUtf8(time));
}

std::vector<CmoxOutboxEntry> CmoxAlarmEvent::Prepare(std::int32_t alarmId, std::int32_t sendWhen,
                                                     const std::u16string& text, std::time_t when) {
    std::vector<Link> links;
    std::set<std::int32_t> otherCodes;
    {
        CmoxAlarmMessageLinkRecordSet set(&m_database);
        set.SetAlarmIDFilter(alarmId);
        set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        for (; !set.IsEOF(); set.MoveNext()) {
            if (set.m_SENDWHEN == sendWhen)
                links.push_back({set.m_MOX_MESSAGEID, set.m_MOX_TIMEOUT, set.m_MOX_PRIORITY});
            else
                otherCodes.insert(set.m_SENDWHEN);
        }
    }
    // Two separate errors: no links at all, or links only for other send-when codes, which are
    // listed so the caller can pick a valid --when.
    if (links.empty() && otherCodes.empty())
        throw CmoxAlarmEventException(
            Format(u"alarm %d has no linked message; link one with 'mox alarm-link add --alarm %d --message ID'",
                   alarmId, alarmId));
    if (links.empty()) {
        std::string codes;
        for (const std::int32_t code : otherCodes) codes += (codes.empty() ? "" : ", ") + moxSendWhenName(code);
        throw CmoxAlarmEventException(FromUtf8(Format("alarm %d has no message linked for '%s' (--when %d); it has "
                                                      "links for: %s",
                                                      alarmId, moxSendWhenName(sendWhen).c_str(), sendWhen,
                                                      codes.c_str())));
    }

    // One event id is shared by every entry produced by this call, across all linked messages.
    const std::u16string eventId = korva::mail::NewUuid();
    // Milliseconds: when = 1000 gives createdAt = 1000000.
    const std::int64_t createdAt = static_cast<std::int64_t>(when) * 1000;
    std::vector<CmoxOutboxEntry> entries;
    for (const Link& link : links) {
        CmoxMessageRecordSet message(&m_database);
        message.SetIDFilter(link.messageId);
        message.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        if (message.IsEOF())
            throw CmoxAlarmEventException(
                Format(u"alarm %d is linked to message %d, which does not exist", alarmId, link.messageId));
        std::u16string data;
        try {
            data = FillInserts(message.m_MOX_DATA, text, alarmId, when);
        } catch (const CException& e) {
            // Only CException from filling the inserts is rewrapped with the message id; other
            // exceptions pass through unchanged.
            throw CmoxAlarmEventException(Format(u"the text of message %d cannot be filled in: ", link.messageId) +
                                          FromUtf8(e.what()));
        }

        // A set drops duplicate message-recipient rows, and entries for one message come out in
        // ascending address id order.
        std::set<std::int32_t> addressIds;
        {
            CmoxMessageRecipientRecordSet recipients(&m_database);
            recipients.SetMessageIDFilter(link.messageId);
            recipients.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
            for (; !recipients.IsEOF(); recipients.MoveNext()) addressIds.insert(recipients.m_MOX_RECIPIENTADDRESSID);
        }
        // A message with no recipient rows stops the whole event, not just this link.
        if (addressIds.empty())
            throw CmoxAlarmEventException(
                Format(u"message %d %s has no recipients; add some with 'mox message modify %d --add-recipient ...'",
                       link.messageId, Quoted(message.m_DESCRIPTION).c_str(), link.messageId));

        CmoxMessageRecipientWorkstationJoinSet join(&m_database);
        join.SetMessageIDFilter(link.messageId);
        join.AppendJoinFilter();
        join.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        // What every notification of this link shares.
        CmoxOutboxEntry common;
        common.eventId = eventId;
        common.alarmId = alarmId;
        common.sendWhen = sendWhen;
        common.messageId = link.messageId;
        common.description = message.m_DESCRIPTION;
        common.dataType = message.m_MOX_DATATYPE;
        common.data = data;
        common.priority = link.priority;
        common.timeout = link.timeout;
        common.createdAt = createdAt;
        // A timeout of 30 with createdAt 1000000 gives a deadline of 1030000; a timeout of zero or
        // less means no deadline (0).
        common.deadline = link.timeout > 0 ? createdAt + std::int64_t{link.timeout} * 1000 : 0;
        common.qelDBID = m_qelDBID;
        std::map<std::int32_t, CmoxOutboxEntry> byAddress;
        for (; !join.IsEOF(); join.MoveNext()) {
            CmoxOutboxEntry e = common;
            e.recipientAddressId = join.m_MOX_RECIPIENTADDRESSID;
            e.recipient = DisplayName(join.m_FIRSTNAME, join.m_MIDNAME, join.m_LASTNAME);
            e.addressType = join.m_ADDRESSTYPE;
            e.address = join.m_ADDRESS;
            e.workstation = join.m_WRKSTATION_NAME;
            // If the join yields several rows for one address, the last one read wins.
            byAddress[e.recipientAddressId] = e;
        }
        // The join does not carry the device; the outbox row names it for the server. An address
        // with the default device has no row in the join: it goes through the installation's
        // default device of its type.
        for (const std::int32_t addressId : addressIds) {
            CmoxRecipientAddressRecordSet address(&m_database);
            address.SetIDFilter(addressId);
            address.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
            auto found = byAddress.find(addressId);
            // The direct case needs the address row to exist, the join to have a row for it and
            // that row's workstation to be non-blank. The device id is then taken from the address
            // row because the join lacks it.
            if (!address.IsEOF() && found != byAddress.end() && !korva::base::Trim(found->second.workstation).empty()) {
                found->second.deviceId = address.m_MOX_DEVICEID;
                entries.push_back(found->second);
                continue;
            }
            // Only an existing address that the join left out and that has a null or 0 device may
            // fall back to the default device. A join row with a blank workstation never falls
            // back and ends in an error.
            const bool usesDefault = !address.IsEOF() && found == byAddress.end() &&
                                     (address.IsFieldNull(&address.m_MOX_DEVICEID) || address.m_MOX_DEVICEID == 0);
            const auto device = usesDefault ? FindDefaultDevice(m_database, address.m_ADDRESSTYPE, m_qelDBID)
                                            : std::optional<DefaultDevice>{};
            CmoxRecipientRecordSet recipient(&m_database);
            if (device) {
                recipient.SetIDFilter(address.m_MOX_RECIPIENTID);
                recipient.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
            }
            // A missing default device or a missing recipient throws, which aborts the whole
            // Prepare so no partial set of entries is returned.
            if (!device || recipient.IsEOF())
                throw CmoxAlarmEventException(WhyUndeliverable(m_database, link.messageId, addressId));
            CmoxOutboxEntry e = common;
            e.recipientAddressId = addressId;
            e.recipient = DisplayName(recipient.m_FIRSTNAME, recipient.m_MIDNAME, recipient.m_LASTNAME);
            e.addressType = address.m_ADDRESSTYPE;
            e.address = address.m_ADDRESS;
            e.workstation = device->workstation;
            e.deviceId = device->id;
            entries.push_back(e);
        }
    }
    return entries;
}

std::vector<CmoxOutboxEntry> CmoxAlarmEvent::Raise(std::int32_t alarmId, std::int32_t sendWhen,
                                                   const std::u16string& text, std::time_t when) {
    // Prepare's reads and the enqueue share one transaction. Entries are returned only after the
    // commit, and any exception rolls back and is rethrown unchanged.
    m_database.BeginTrans();
    try {
        auto entries = Prepare(alarmId, sendWhen, text, when);
        CmoxOutbox(m_database).Enqueue(entries);
        m_database.CommitTrans();
        return entries;
    } catch (...) {
        m_database.Rollback();
        throw;
    }
}
