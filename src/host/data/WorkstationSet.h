#pragma once
// The host's WRKSTATION rows: the computers to which devices are attached. WRKSTATIONTYPE is the
// host's kind of workstation; the pages write 0.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CWorkstationSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CWorkstationSet)
public:
    explicit CWorkstationSet(CQelDatabase* pDatabase = nullptr);
    ~CWorkstationSet() override;

    std::u16string GetDefaultSQL() const override;  // "WRKSTATION"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetIDFilter(std::int32_t id, int compOperator = paramEqual);
    void SetNameFilter(const char16_t* name, int compOperator = paramEqual);
    void SetQelDBIDFilter(std::int32_t qelDBID, int compOperator = paramEqual);

    std::int32_t m_ID;
    std::u16string m_NAME;
    int m_WRKSTATIONTYPE;
    int m_QEL_DBID;
};
