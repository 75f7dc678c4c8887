#pragma once
// The rows of MOX_ALARMMESSAGELINK: which message is sent for which alarm, when (SENDWHEN, a code
// of the owning server), with which time-out and priority. The key is ALARMID, MOX_MESSAGEID and
// SENDWHEN together.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxAlarmMessageLinkRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxAlarmMessageLinkRecordSet)
public:
    explicit CmoxAlarmMessageLinkRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxAlarmMessageLinkRecordSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_ALARMMESSAGELINK"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetAlarmIDFilter(std::int32_t alarmID, int compOperator = paramEqual);
    void SetMessageIDFilter(std::int32_t messageID, int compOperator = paramEqual);
    void SetSendWhenFilter(std::int32_t sendWhen, int compOperator = paramEqual);
    void SetTimeoutFilter(std::int32_t timeout, int compOperator = paramEqual);
    void SetPriorityFilter(std::int32_t priority, int compOperator = paramEqual);

    std::int32_t m_ALARMID;
    std::int32_t m_MOX_MESSAGEID;
    std::int32_t m_SENDWHEN;
    std::int32_t m_MOX_TIMEOUT;
    std::int32_t m_MOX_PRIORITY;
};
