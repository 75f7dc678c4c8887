/*
 * Turns a composed message into stored rows and queued outbox entries, then lets the caller follow
 * them and see which workstations no live server serves. Send takes the message identifier from
 * the generator before opening its transaction. Inside that one transaction it adds the
 * MOX_MESSAGE row, then for each chosen address adds a link row and builds one outbox entry, all
 * under one new event identifier, and enqueues them. Any exception rolls the whole transaction
 * back and is rethrown. Follow reads an event back from the outbox, and Unserved asks the server
 * registry once per distinct workstation.
 */
#include "ui/compose/moxComposedMessage.h"

#include <algorithm>

#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/QelDatabase.h"
#include "host/data/QelIDGenerator.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "messages/moxMessage.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "server/moxServerRegistry.h"

namespace {

// Longest description stored; a longer subject or first line is cut to this many characters.
constexpr std::size_t kDescriptionLength = 255;

// The stored message's description: an e-mail's subject, a pager text's first line.
std::u16string Description(const std::u16string& data) {
    std::u16string subject, body;
    CmoxMessage::SplitEmailData(data, subject, body);
    // With no subject from the split, the body up to its first line feed is used; with no line
    // feed, find gives npos and substr keeps the whole body.
    std::u16string text = subject.empty() ? body.substr(0, body.find(u'\n')) : subject;
    // Drops the CR of a CR LF line end, so a first line "Fire\r" becomes "Fire".
    if (!text.empty() && text.back() == u'\r') text.pop_back();
    return text.substr(0, kDescriptionLength);
}

// Gives "first middle last", leaving out the middle name and its space when it is empty, so an
// empty middle name gives "first last"; returns an empty string when no recipient row has the
// identifier.
std::u16string RecipientName(CQelDatabase& database, std::int32_t recipientId) {
    CmoxRecipientRecordSet recipients(&database);
    recipients.SetIDFilter(recipientId);
    recipients.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    std::u16string name;
    if (!recipients.IsEOF()) {
        name = recipients.m_FIRSTNAME;
        if (!recipients.m_MIDNAME.empty()) name += u" " + recipients.m_MIDNAME;
        name += u" " + recipients.m_LASTNAME;
    }
    recipients.Close();
    return name;
}

}  // namespace

CmoxComposedMessage::CmoxComposedMessage(CQelDatabase& database, const CAcsUser& user)
    : m_database(database), m_user(user) {}

std::vector<CmoxOutboxEntry> CmoxComposedMessage::Send(const CmoxCreateMessageData& message,
                                                       const CmoxSelectRecipientsData& recipients) {
    // Read once, so every entry of this send shares the same creation time and deadline base.
    const std::int64_t now = CmoxOutbox::NowMs();
    // A negative time-out such as -1 (none) becomes 0, and 0 gives the entries no deadline.
    const int timeout = std::max(0, message.GetTimeout());
    std::vector<CmoxOutboxEntry> entries;
    // The generator keeps its own transaction, so the identifier comes first; an identifier that
    // is then not used is only a gap.
    CQelIDGenerator generator(&m_database, m_user.SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    const std::int32_t messageId = generator.GetNextID(kMessageIdType, -1);
    // A non-positive identifier counts as failure before anything is written.
    if (messageId <= 0) throw CDBException(u"HY000", u"no identifier for the message could be generated");
    m_database.BeginTrans();
    try {
        CmoxMessageRecordSet messages(&m_database);
        messages.Open();
        messages.AddNew();
        messages.m_MOX_MESSAGEID = messageId;
        messages.m_DESCRIPTION = Description(message.GetMessage());
        messages.m_MOX_DATATYPE = message.GetDataType();
        messages.m_MOX_DATA = message.GetMessage();
        messages.m_QEL_DBID = m_user.SystemOptions().QelDBID();
        messages.Update();
        messages.Close();

        // One event identifier shared by every entry of this send; Follow looks entries up by it.
        const std::u16string eventId = korva::mail::NewUuid();
        CmoxMessageRecipientRecordSet links(&m_database);
        links.Open();
        // Each chosen address gets one link row and one outbox entry; with no chosen addresses, no
        // links or entries are made.
        for (const CmoxRecipientAddressData& chosen : *recipients.GetRecipientAddresses()) {
            links.AddNew();
            links.m_MOX_MESSAGEID = messageId;
            links.m_MOX_RECIPIENTADDRESSID = chosen.GetId();
            links.Update();

            CmoxRecipientAddressRecordSet address(&m_database);
            address.SetIDFilter(chosen.GetId());
            address.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
            // The address row is read again so the entry carries its present type, address and
            // device; a missing row aborts the send and rolls back the message and the links
            // already added.
            if (address.IsEOF()) throw CDBException(u"HY000", u"a chosen address was deleted meanwhile");
            CmoxOutboxEntry& entry = entries.emplace_back();
            entry.eventId = eventId;
            entry.messageId = messageId;
            entry.recipientAddressId = chosen.GetId();
            // An empty name results if the recipient row is gone; that does not abort the send.
            entry.recipient = RecipientName(m_database, address.m_MOX_RECIPIENTID);
            entry.addressType = address.m_ADDRESSTYPE;
            entry.address = address.m_ADDRESS;
            entry.deviceId = address.m_MOX_DEVICEID;
            // The target workstation comes from the selection, not from the address row.
            entry.workstation = chosen.GetServerName();
            entry.description = chosen.GetDisplayableDescription();
            entry.dataType = message.GetDataType();
            entry.data = message.GetMessage();
            // A priority of 300 is queued as 255, and -1 as 0.
            entry.priority = std::clamp(message.GetPriority(), 0, 255);
            entry.timeout = timeout;
            entry.createdAt = now;
            // The multiplication is done in 64 bits so large time-outs do not overflow int; a
            // time-out of 120 s at now 1000000 gives a deadline of 1120000.
            entry.deadline = timeout > 0 ? now + static_cast<std::int64_t>(timeout) * 1000 : 0;
            entry.qelDBID = m_user.SystemOptions().QelDBID();
            address.Close();
        }
        links.Close();
        // Enqueued inside the transaction, so the entries commit or vanish together with the
        // message and its links.
        CmoxOutbox(m_database).Enqueue(entries);
        m_database.CommitTrans();
    } catch (...) {
        m_database.Rollback();
        throw;
    }
    return entries;
}

std::vector<CmoxOutboxEntry> CmoxComposedMessage::Follow(const std::u16string& eventId) {
    return CmoxOutbox(m_database).ListEvent(eventId);
}

std::vector<std::u16string> CmoxComposedMessage::Unserved(const std::vector<CmoxOutboxEntry>& entries) {
    CmoxServerRegistry servers(m_database);
    std::vector<std::u16string> unserved;
    for (const CmoxOutboxEntry& entry : entries) {
        // Skips a workstation already found unserved. Entries for A, B, A with only B unserved
        // give [B], in order of first appearance.
        if (std::find(unserved.begin(), unserved.end(), entry.workstation) != unserved.end()) continue;
        if (!servers.IsServed(entry.workstation)) unserved.push_back(entry.workstation);
    }
    return unserved;
}
