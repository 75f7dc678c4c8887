#pragma once
// Stored messages, the recipient addresses they go to and the alarms they are sent for, as an
// administrator edits them: what `mox message` and `mox alarm-link` (and any page over them)
// share. Every change is checked against the user's permissions, validated, written in one
// transaction and followed by one audit entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Exception.h"

class CAcsUser;
class CQelDatabase;

// A change that cannot be made as asked: the text says what to correct.
class CmoxMessageSettingsException : public CException {
    DECLARE_DYNAMIC(CmoxMessageSettingsException)
public:
    using CException::CException;
};

// A stored message (MOX_MESSAGE) with its recipient addresses (MOX_MESSAGERECIPIENT).
struct CmoxStoredMessage {
    std::int32_t id = 0;
    std::u16string description;
    std::int32_t dataType = 0;
    std::int32_t messageType = 0;
    std::u16string data;  // e-mail: subject, CR LF, body
    std::vector<std::int32_t> addressIds;
};

// A row of MOX_ALARMMESSAGELINK.
struct CmoxAlarmLink {
    std::int32_t alarmId = 0;
    std::int32_t messageId = 0;
    std::int32_t sendWhen = 1;
    std::int32_t timeout = 0;   // seconds, 0: never times out
    std::int32_t priority = 0;  // 0 to 255
};

class CmoxMessageSettings {
public:
    static constexpr std::int32_t kMessageIdType = 61;
    static constexpr std::size_t kMaxDescription = 255;
    static constexpr std::size_t kMaxData = 8000;

    // Works on `database` for `user`'s installation (both kept, not owned).
    CmoxMessageSettings(CQelDatabase* database, const CAcsUser* user);

    // The addresses that `spec` names: an address identifier, or the name of one recipient
    // ("First Last", "First Middle Last" or the last name alone, any case), giving all its
    // addresses. Raises CmoxMessageSettingsException when it names nothing or several recipients.
    std::vector<std::int32_t> ResolveRecipients(const std::u16string& spec) const;

    // Checks a message's fields: a description, data within 8000 characters whose inserts are
    // %1 to %3 only. Raises CmoxMessageSettingsException.
    static void Validate(const CmoxStoredMessage& message);

    std::vector<CmoxStoredMessage> ListMessages() const;
    std::optional<CmoxStoredMessage> GetMessage(std::int32_t id) const;
    // Adds the message with its addresses; returns its new identifier.
    std::int32_t AddMessage(CmoxStoredMessage message) const;
    // Replaces the fields and the address list of the stored message `message.id`.
    void ModifyMessage(const CmoxStoredMessage& message) const;
    // Deletes the message with its recipient rows and its alarm links.
    void DeleteMessage(std::int32_t id) const;

    std::vector<CmoxAlarmLink> ListLinks(std::optional<std::int32_t> alarmId) const;
    // Adds a link, or replaces the time-out and priority of the link with the same alarm,
    // message and code.
    void AddLink(const CmoxAlarmLink& link) const;
    // False when there was no such link.
    bool DeleteLink(std::int32_t alarmId, std::int32_t messageId, std::int32_t sendWhen) const;

private:
    void Require(std::uint32_t permission, const char* what) const;
    void CheckAddresses(const std::vector<std::int32_t>& addressIds) const;
    void WriteAddresses(std::int32_t messageId, const std::vector<std::int32_t>& addressIds) const;
    template <typename Work>
    void InTransaction(Work&& work) const;

    CQelDatabase* m_database;
    const CAcsUser* m_user;
};
