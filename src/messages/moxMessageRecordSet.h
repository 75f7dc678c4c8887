#pragma once
// The rows of MOX_MESSAGE: stored messages with their data (for e-mail: subject, CR LF, body).

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CmoxMessageRecordSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CmoxMessageRecordSet)
public:
    explicit CmoxMessageRecordSet(CQelDatabase* pDatabase = nullptr);
    ~CmoxMessageRecordSet() override;

    std::u16string GetDefaultConnect() const override;
    std::u16string GetDefaultSQL() const override;  // "MOX_MESSAGE"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetDescriptionFilter(const char16_t* description, int compOperator = paramEqual);
    void SetDataTypeFilter(std::int32_t dataType, int compOperator = paramEqual);
    void SetMessageTypeFilter(std::int32_t messageType, int compOperator = paramEqual);
    void SetQelDBIDFilter(std::int32_t qelDBID, int compOperator = paramEqual);

    // The columns, in exchange order.
    std::int32_t m_MOX_MESSAGEID;
    std::u16string m_DESCRIPTION;
    std::int32_t m_MOX_DATATYPE;
    std::int32_t m_MOX_MESSAGETYPE;
    std::u16string m_MOX_DATA;  // at most 8000 characters
    int m_QEL_DBID;             // bound as a small integer
};
