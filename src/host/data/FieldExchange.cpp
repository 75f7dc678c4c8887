/*
 * Collects column bindings: each RFX_ helper packages a column name, a value kind and the member's
 * address into a Field, and Exchange checks and appends it, so Fields keeps the SELECT order.
 */
#include "host/data/FieldExchange.h"

#include "base/Exception.h"
#include "host/data/SQLStatement.h"

void CFieldExchange::Exchange(Field field) {
    // Bindings are accepted only after SetFieldType(outputColumn), which each DoFieldExchange
    // calls first.
    if (m_fieldType != outputColumn)
        throw CInvalidArgException(u"a column binding outside the output-column section: " + field.column);
    CSQLStatement::ValidateIdentifier(field.column);
    m_fields.push_back(std::move(field));
}

void RFX_Long(CFieldExchange* pFX, const char16_t* column, std::int32_t& value) {
    pFX->Exchange(CFieldExchange::Field{column, CFieldExchange::Kind::Long, &value, 0, 0, {}});
}

void RFX_Int(CFieldExchange* pFX, const char16_t* column, int& value) {
    pFX->Exchange(CFieldExchange::Field{column, CFieldExchange::Kind::Int, &value, 0, 0, {}});
}

// Same member type as RFX_Int; only Kind::Small marks the 16-bit width.
void RFX_Small(CFieldExchange* pFX, const char16_t* column, int& value) {
    pFX->Exchange(CFieldExchange::Field{column, CFieldExchange::Kind::Small, &value, 0, 0, {}});
}

void RFX_TextU(CFieldExchange* pFX, const char16_t* column, std::u16string& value, int maxLength, int columnType,
               short /*scale: texts have none*/) {
    pFX->Exchange(CFieldExchange::Field{column, CFieldExchange::Kind::Text, &value, maxLength, columnType, {}});
}
