#pragma once
// One alarm event in, its notifications out: what `mox alarm` (and any other program that raises
// alarms) does. For each link of the alarm and the event's code (MOX_ALARMMESSAGELINK), one
// notification per recipient address of the linked message, with the link's priority and
// time-out, the workstation of the address's device, and the message's data with its inserts
// filled. All notifications of the event are written to the outbox in one transaction, or none.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "server/moxOutbox.h"

class CQelDatabase;

// The codes of MOX_ALARMMESSAGELINK.SENDWHEN: when in an alarm's life a message is sent.
enum moxSendWhen : std::int32_t {
    moxSendWhenRaised = 1,
    moxSendWhenAcknowledged = 2,
    moxSendWhenCleared = 3,
};
// "raised", "acknowledged", "cleared", or the number for another code.
std::string moxSendWhenName(std::int32_t code);
// The code of a name or a number from 1 to 3; 0 when it is neither.
std::int32_t moxSendWhenFromText(const std::string& text);

// An event that cannot be raised as asked: the text says what is missing and where to fix it.
class CmoxAlarmEventException : public CException {
    DECLARE_DYNAMIC(CmoxAlarmEventException)
public:
    using CException::CException;
};

class CmoxAlarmEvent {
public:
    // Works on `database` (kept, not owned; open) for the installation `qelDBID`.
    CmoxAlarmEvent(CQelDatabase& database, std::int32_t qelDBID);

    // The notifications of the event, not yet written. Raises CmoxAlarmEventException for an
    // alarm without links (for this code), a linked message that is missing or has no recipients,
    // an address without a device or a device without a workstation; CDBException for the rest.
    std::vector<CmoxOutboxEntry> Prepare(std::int32_t alarmId, std::int32_t sendWhen, const std::u16string& text,
                                         std::time_t when);
    // Prepare and write, in one transaction. Returns what was written.
    std::vector<CmoxOutboxEntry> Raise(std::int32_t alarmId, std::int32_t sendWhen, const std::u16string& text,
                                       std::time_t when);

    // `data` with %1 the alarm's text, %2 the alarm identifier and %3 the time of the event
    // (local time, ISO 8601), through the message formatter (so "%%" is a percent sign and "%n"
    // a line break). Raises CInvalidArgException for an insert above %3.
    static std::u16string FillInserts(const std::u16string& data, const std::u16string& text, std::int32_t alarmId,
                                      std::time_t when);

private:
    CQelDatabase& m_database;
    std::int32_t m_qelDBID;
};
