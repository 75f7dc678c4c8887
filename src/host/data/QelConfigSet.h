#pragma once
// The host's system settings (table QEL_CONFIG): numbered integer values.
// Setting 1: the installation identifier to which recipient lists are restricted, 0 for all.

#include <cstdint>
#include <string>

#include "host/data/MultiFilterRecordset.h"

class CQelConfigSet : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CQelConfigSet)
public:
    explicit CQelConfigSet(CQelDatabase* pDatabase = nullptr);
    ~CQelConfigSet() override;

    std::u16string GetDefaultSQL() const override;  // "QEL_CONFIG"
    void DoFieldExchange(CFieldExchange* pFX) override;

    void SetSettingFilter(std::int32_t setting, int compOperator = paramEqual);

    // Reads setting `setting` into `value`; true when it exists. A missing setting (or a NULL
    // value) leaves `value` as it was, or raises CDBException when mustExist is set. Works on its
    // own query, whatever this set's filters and state.
    bool GetValue(std::int32_t setting, std::int32_t& value, bool mustExist = false);

    std::int32_t m_SETTINGID;
    std::int32_t m_VALUE;
    std::u16string m_DESCRIPTION;
};
