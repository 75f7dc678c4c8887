/*
 * Maps rows of QEL_CONFIG (setting number, integer value, description) onto member fields through
 * DoFieldExchange and adds a filter on SETTINGID. GetValue reads one setting through a separate,
 * temporary set on the same database, so the caller's own filters and cursor stay untouched.
 */
#include "host/data/QelConfigSet.h"

#include "base/Format.h"

IMPLEMENT_DYNAMIC(CQelConfigSet, CMultiFilterRecordset)

CQelConfigSet::CQelConfigSet(CQelDatabase* pDatabase) : CMultiFilterRecordset(pDatabase), m_SETTINGID(0), m_VALUE(0) {
    // Three, the number of columns bound in DoFieldExchange.
    m_nFields = 3;
}

CQelConfigSet::~CQelConfigSet() = default;

std::u16string CQelConfigSet::GetDefaultSQL() const { return u"QEL_CONFIG"; }

void CQelConfigSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"SETTINGID", m_SETTINGID);
    RFX_Long(pFX, u"VALUE", m_VALUE);
    RFX_TextU(pFX, u"DESCRIPTION", m_DESCRIPTION, 255, SQL_VARCHAR_TYPE, 0);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CQelConfigSet::SetSettingFilter(std::int32_t setting, int compOperator) {
    AddFilterLong(u"SETTINGID", setting, compOperator);
}

bool CQelConfigSet::GetValue(std::int32_t setting, std::int32_t& value, bool mustExist) {
    CQelConfigSet lookup(GetDatabase());
    lookup.SetSettingFilter(setting);
    lookup.OpenForwardOnly();
    // A row whose VALUE is NULL counts as missing, just like no row at all.
    const bool found = !lookup.IsEOF() && !lookup.IsFieldNull(&lookup.m_VALUE);
    // The value is written only when found, so a caller's default survives a miss.
    if (found) value = lookup.m_VALUE;
    lookup.Close();
    if (!found && mustExist)
        throw CDBException(u"HY000", korva::base::Format(u"system setting %d is not set", setting));
    return found;
}
