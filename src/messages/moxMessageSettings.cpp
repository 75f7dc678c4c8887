/*
 * Administrative reads and changes of stored messages, their recipient rows and their alarm links,
 * all made through recordsets on one database. Each change first passes Require for the user's
 * permission. Message changes also pass Validate and CheckAddresses. Each change then runs its
 * writes and its Audit entry inside InTransaction, which rolls back and rethrows on any exception.
 * Reads open snapshot, read-only recordsets and check no permission. Every refusal is a
 * CmoxMessageSettingsException whose text says what to correct.
 */
#include "messages/moxMessageSettings.h"

#include <algorithm>
#include <set>

#include "base/Format.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/QelDatabase.h"
#include "host/data/QelIDGenerator.h"
#include "messages/moxAlarmMessageLinkRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"

IMPLEMENT_DYNAMIC(CmoxMessageSettingsException, CException)

namespace {

using korva::base::Format;
using korva::base::Trim;

// Every entry is filed under the Message object, whatever the operation.
void Audit(korva::UserTranOperation::UserTransactionOperation operation, const std::u16string& text) {
    CQelApp::GetApp()->LogTransToDB(operation, korva::UserTranObject::Message, text);
}

// Each part is trimmed and an empty middle name adds no space. For example, first " Anna ", middle
// "" and last "Berg" give "Anna Berg". An empty first name gives " Berg", which the final Trim
// turns into "Berg".
std::u16string FullName(const CmoxRecipientRecordSet& r) {
    std::u16string name = Trim(r.m_FIRSTNAME);
    if (!Trim(r.m_MIDNAME).empty()) name += u" " + Trim(r.m_MIDNAME);
    return Trim(name + u" " + Trim(r.m_LASTNAME));
}

// At most nine ASCII digits, so the Wtol result always fits an int32 (999,999,999 at most). A
// longer or signed text is treated as a name instead.
bool IsNumber(const std::u16string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

CmoxMessageSettings::CmoxMessageSettings(CQelDatabase* database, const CAcsUser* user)
    : m_database(database), m_user(user) {}

void CmoxMessageSettings::Require(std::uint32_t permission, const char* what) const {
    // A null user counts as lacking every permission. The message names the login, or an empty
    // login, and the permission in hex.
    if (m_user == nullptr || !m_user->HasPermission(permission))
        throw CmoxMessageSettingsException(
            korva::base::FromUtf8(Format("the login '%s' may not %s (permission 0x%08x)",
                                         korva::base::ToUtf8(m_user ? m_user->GetLoginName() : u"").c_str(), what,
                                         permission)));
}

template <typename Work>
void CmoxMessageSettings::InTransaction(Work&& work) const {
    // Work that calls other members, such as WriteAddresses, runs inside this one transaction.
    // Work that returns early still commits.
    m_database->BeginTrans();
    try {
        work();
        m_database->CommitTrans();
    } catch (...) {
        m_database->Rollback();
        throw;
    }
}

std::vector<std::int32_t> CmoxMessageSettings::ResolveRecipients(const std::u16string& given) const {
    const std::u16string spec = Trim(given);
    std::vector<std::int32_t> ids;
    // A numeric spec is only ever looked up as an address identifier, never as a name, so a
    // recipient whose last name is all digits cannot be found by name.
    if (IsNumber(spec)) {
        CmoxRecipientAddressRecordSet address(m_database);
        address.SetIDFilter(korva::base::Wtol(spec));
        address.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        if (address.IsEOF()) throw CmoxMessageSettingsException(u"there is no recipient address " + spec);
        return {address.m_MOX_RECIPIENTADDRESSID};
    }
    std::vector<std::int32_t> recipients;
    {
        CmoxRecipientRecordSet set(m_database);
        set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        // Scans every recipient in memory and compares case-insensitively against the full name or
        // the last name alone. For example, "berg" matching both Anna Berg and Olof Berg collects
        // two ids and is refused below.
        for (; !set.IsEOF(); set.MoveNext()) {
            if (korva::base::EqualsNoCase(FullName(set), spec) || korva::base::EqualsNoCase(Trim(set.m_LASTNAME), spec))
                recipients.push_back(set.m_MOX_RECIPIENTID);
        }
    }
    if (recipients.empty()) throw CmoxMessageSettingsException(u"no recipient is called '" + spec + u"'");
    if (recipients.size() > 1)
        throw CmoxMessageSettingsException(Format(u"'%s' names %d recipients; give an address identifier instead",
                                                  spec.c_str(), static_cast<int>(recipients.size())));
    CmoxRecipientAddressRecordSet addresses(m_database);
    addresses.SetRecipientIDFilter(recipients.front());
    addresses.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    for (; !addresses.IsEOF(); addresses.MoveNext()) ids.push_back(addresses.m_MOX_RECIPIENTADDRESSID);
    // A recipient that exists but has no address rows is an error, not an empty result.
    if (ids.empty()) throw CmoxMessageSettingsException(u"the recipient '" + spec + u"' has no address");
    return ids;
}

void CmoxMessageSettings::Validate(const CmoxStoredMessage& message) {
    // The emptiness test uses the trimmed description, but the length limit counts the untrimmed
    // text, spaces included.
    if (Trim(message.description).empty()) throw CmoxMessageSettingsException(u"a message needs a description");
    if (message.description.size() > kMaxDescription)
        throw CmoxMessageSettingsException(Format(u"the description is longer than %d characters",
                                                  static_cast<int>(kMaxDescription)));
    if (message.data.size() > kMaxData)
        throw CmoxMessageSettingsException(Format(u"the text is longer than %d characters", static_cast<int>(kMaxData)));
    try {
        // Formats the text with three empty inserts only as a test. Any CException it raises is
        // reported as bad inserts, while other exception types pass through unchanged.
        korva::base::FormatMessage(message.data, u"", u"", u"");
    } catch (const CException& e) {
        throw CmoxMessageSettingsException(u"the text can hold only the inserts %1, %2 and %3 (" +
                                           korva::base::FromUtf8(e.what()) + u"); write %% for a percent sign");
    }
}

void CmoxMessageSettings::CheckAddresses(const std::vector<std::int32_t>& addressIds) const {
    // One query per identifier. An empty list passes, and a repeated id is checked again.
    for (const std::int32_t id : addressIds) {
        CmoxRecipientAddressRecordSet address(m_database);
        address.SetIDFilter(id);
        address.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        if (address.IsEOF()) throw CmoxMessageSettingsException(Format(u"there is no recipient address %d", id));
    }
}

// Called only inside InTransaction. It deletes every existing row of the message and then inserts
// the distinct ids in ascending order. For example, [7, 3, 7] writes the rows 3 and 7. An empty
// list only clears the rows.
void CmoxMessageSettings::WriteAddresses(std::int32_t messageId, const std::vector<std::int32_t>& addressIds) const {
    CmoxMessageRecipientRecordSet rows(m_database);
    rows.SetMessageIDFilter(messageId);
    rows.Open();
    for (; !rows.IsEOF(); rows.MoveNext()) rows.Delete();
    for (const std::int32_t id : std::set<std::int32_t>(addressIds.begin(), addressIds.end())) {
        rows.AddNew();
        rows.m_MOX_MESSAGEID = messageId;
        rows.m_MOX_RECIPIENTADDRESSID = id;
        rows.Update();
    }
}

std::vector<CmoxStoredMessage> CmoxMessageSettings::ListMessages() const {
    std::vector<CmoxStoredMessage> messages;
    CmoxMessageRecordSet set(m_database);
    set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    // Re-reads each message by its id so that its address list is attached: one extra pair of
    // queries per message.
    for (; !set.IsEOF(); set.MoveNext()) messages.push_back(*GetMessage(set.m_MOX_MESSAGEID));
    return messages;
}

std::optional<CmoxStoredMessage> CmoxMessageSettings::GetMessage(std::int32_t id) const {
    CmoxMessageRecordSet set(m_database);
    set.SetIDFilter(id);
    set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    if (set.IsEOF()) return std::nullopt;
    // QEL_DBID is read but not copied, because CmoxStoredMessage has no field for it.
    CmoxStoredMessage message{set.m_MOX_MESSAGEID, set.m_DESCRIPTION, set.m_MOX_DATATYPE, set.m_MOX_MESSAGETYPE,
                              set.m_MOX_DATA, {}};
    CmoxMessageRecipientRecordSet rows(m_database);
    rows.SetMessageIDFilter(id);
    rows.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    for (; !rows.IsEOF(); rows.MoveNext()) message.addressIds.push_back(rows.m_MOX_RECIPIENTADDRESSID);
    return message;
}

std::int32_t CmoxMessageSettings::AddMessage(CmoxStoredMessage message) const {
    Require(CAcsUser::kPermissionAdd, "add messages");
    Validate(message);
    // All checks run before an id is generated or a transaction is begun.
    CheckAddresses(message.addressIds);
    CQelIDGenerator generator(m_database, m_user->SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    message.id = generator.GetNextID(kMessageIdType, -1);
    // A generated id of zero or below is treated as failure.
    if (message.id <= 0) throw CmoxMessageSettingsException(u"no message identifier could be generated");
    InTransaction([&] {
        CmoxMessageRecordSet set(m_database);
        // The filter on the new id keeps the opened set to rows with that id before AddNew.
        set.SetIDFilter(message.id);
        set.Open();
        set.AddNew();
        set.m_MOX_MESSAGEID = message.id;
        set.m_DESCRIPTION = message.description;
        set.m_MOX_DATATYPE = message.dataType;
        set.m_MOX_MESSAGETYPE = message.messageType;
        set.m_MOX_DATA = message.data;
        // The row is stamped with the installation of the current user. ModifyMessage never
        // changes this value.
        set.m_QEL_DBID = m_user->SystemOptions().QelDBID();
        set.Update();
        WriteAddresses(message.id, message.addressIds);
        // The count is of the ids as given, duplicates included, even though WriteAddresses stores
        // each id once.
        Audit(korva::UserTranOperation::Added, Format(u"message %d '%s' to %d addresses", message.id,
                                                      message.description.c_str(),
                                                      static_cast<int>(message.addressIds.size())));
    });
    return message.id;
}

void CmoxMessageSettings::ModifyMessage(const CmoxStoredMessage& message) const {
    Require(CAcsUser::kPermissionModify, "modify messages");
    Validate(message);
    CheckAddresses(message.addressIds);
    InTransaction([&] {
        CmoxMessageRecordSet set(m_database);
        set.SetIDFilter(message.id);
        set.Open();
        if (set.IsEOF()) throw CmoxMessageSettingsException(Format(u"there is no message %d", message.id));
        // Kept so that the audit text shows both the old and the new description.
        const std::u16string before = set.m_DESCRIPTION;
        set.Edit();
        set.m_DESCRIPTION = message.description;
        set.m_MOX_DATATYPE = message.dataType;
        set.m_MOX_MESSAGETYPE = message.messageType;
        set.m_MOX_DATA = message.data;
        set.Update();
        WriteAddresses(message.id, message.addressIds);
        Audit(korva::UserTranOperation::Modified,
              Format(u"message %d '%s' to '%s', %d addresses", message.id, before.c_str(),
                     message.description.c_str(), static_cast<int>(message.addressIds.size())));
    });
}

void CmoxMessageSettings::DeleteMessage(std::int32_t id) const {
    Require(CAcsUser::kPermissionDelete, "delete messages");
    InTransaction([&] {
        CmoxMessageRecordSet set(m_database);
        set.SetIDFilter(id);
        set.Open();
        if (set.IsEOF()) throw CmoxMessageSettingsException(Format(u"there is no message %d", id));
        const std::u16string description = set.m_DESCRIPTION;
        // Recipient rows and alarm links are removed before the message row itself, all in the
        // same transaction.
        WriteAddresses(id, {});
        CmoxAlarmMessageLinkRecordSet links(m_database);
        links.SetMessageIDFilter(id);
        links.Open();
        int linkCount = 0;
        // The counter is advanced together with MoveNext, so it counts every deleted link for the
        // audit text.
        for (; !links.IsEOF(); links.MoveNext(), ++linkCount) links.Delete();
        set.Delete();
        Audit(korva::UserTranOperation::Deleted,
              Format(u"message %d '%s' with %d alarm links", id, description.c_str(), linkCount));
    });
}

std::vector<CmoxAlarmLink> CmoxMessageSettings::ListLinks(std::optional<std::int32_t> alarmId) const {
    std::vector<CmoxAlarmLink> links;
    CmoxAlarmMessageLinkRecordSet set(m_database);
    // Without an alarm id, the links of all alarms are listed.
    if (alarmId) set.SetAlarmIDFilter(*alarmId);
    set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    for (; !set.IsEOF(); set.MoveNext())
        links.push_back({set.m_ALARMID, set.m_MOX_MESSAGEID, set.m_SENDWHEN, set.m_MOX_TIMEOUT, set.m_MOX_PRIORITY});
    return links;
}

void CmoxMessageSettings::AddLink(const CmoxAlarmLink& link) const {
    Require(CAcsUser::kPermissionAdd, "link alarms to messages");
    // Range checks come before any database access. The alarm id itself is not checked.
    if (link.priority < 0 || link.priority > 255)
        throw CmoxMessageSettingsException(Format(u"the priority %d is not between 0 and 255", link.priority));
    if (link.timeout < 0) throw CmoxMessageSettingsException(u"the time-out cannot be negative");
    if (link.sendWhen < 1 || link.sendWhen > 3)
        throw CmoxMessageSettingsException(Format(u"%d is not an alarm state (1 raised, 2 acknowledged, 3 cleared)",
                                                  link.sendWhen));
    // The message must exist. This lookup runs outside the transaction.
    if (!GetMessage(link.messageId)) throw CmoxMessageSettingsException(Format(u"there is no message %d", link.messageId));
    InTransaction([&] {
        CmoxAlarmMessageLinkRecordSet set(m_database);
        // Alarm, message and send-when together identify a link. For example, re-adding (5, 12, 2)
        // with a new priority edits the existing row instead of adding a second one.
        set.SetAlarmIDFilter(link.alarmId);
        set.SetMessageIDFilter(link.messageId);
        set.SetSendWhenFilter(link.sendWhen);
        set.Open();
        const bool exists = !set.IsEOF();
        if (exists) {
            set.Edit();
        } else {
            set.AddNew();
            set.m_ALARMID = link.alarmId;
            set.m_MOX_MESSAGEID = link.messageId;
            set.m_SENDWHEN = link.sendWhen;
        }
        set.m_MOX_TIMEOUT = link.timeout;
        set.m_MOX_PRIORITY = link.priority;
        set.Update();
        Audit(exists ? korva::UserTranOperation::Modified : korva::UserTranOperation::Added,
              Format(u"alarm link %d(%d,%d,%d,%d)", link.alarmId, link.messageId, link.sendWhen, link.timeout,
                     link.priority));
    });
}

bool CmoxMessageSettings::DeleteLink(std::int32_t alarmId, std::int32_t messageId, std::int32_t sendWhen) const {
    Require(CAcsUser::kPermissionDelete, "delete alarm links");
    bool deleted = false;
    InTransaction([&] {
        CmoxAlarmMessageLinkRecordSet set(m_database);
        set.SetAlarmIDFilter(alarmId);
        set.SetMessageIDFilter(messageId);
        set.SetSendWhenFilter(sendWhen);
        set.Open();
        // Returns from the lambda only, so the empty transaction still commits and no audit entry
        // is written.
        if (set.IsEOF()) return;
        set.Delete();
        deleted = true;
        Audit(korva::UserTranOperation::Deleted, Format(u"alarm link %d(%d,%d)", alarmId, messageId, sendWhen));
    });
    return deleted;
}
