#pragma once
// A message that an operator composed, on its way to the output servers: stored as a message with
// its recipient addresses (MOX_MESSAGE, MOX_MESSAGERECIPIENT) and queued as one notification per
// chosen address in the outbox, with the dialog's priority and time-out, all in one transaction;
// then followed while the servers deliver it. What `mox-operator` does after OK, without widgets.

#include <cstdint>
#include <string>
#include <vector>

#include "server/moxOutbox.h"
#include "ui/compose/moxCreateMessageData.h"
#include "ui/compose/moxSelectRecipientsData.h"

class CAcsUser;
class CQelDatabase;

class CmoxComposedMessage {
public:
    // Identifier type of MOX_MESSAGE for the identifier generator.
    static constexpr int kMessageIdType = 61;

    // Works on `database` (open) for `user`'s installation; both kept, not owned.
    CmoxComposedMessage(CQelDatabase& database, const CAcsUser& user);

    // Stores the message and queues its notifications: one per chosen address of `recipients`,
    // to the workstation the selection resolved. A priority outside 0 to 255 is clamped; a
    // time-out of -1 (none) is queued as 0. Returns the queued notifications (one event).
    // Raises CDBException, and then nothing is written.
    std::vector<CmoxOutboxEntry> Send(const CmoxCreateMessageData& message, const CmoxSelectRecipientsData& recipients);

    // The present state of the notifications of `eventId`, in the order they were queued.
    std::vector<CmoxOutboxEntry> Follow(const std::u16string& eventId);
    // The workstations among `entries` that no running output server serves, each once.
    std::vector<std::u16string> Unserved(const std::vector<CmoxOutboxEntry>& entries);

private:
    CQelDatabase& m_database;
    const CAcsUser& m_user;
};
